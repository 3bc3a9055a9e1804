// Message boxes for the user: start-up failures and the few notices the program shows before
// or outside its window. Texts are the program's Shift-JIS bytes.
#pragma once

#include <functional>
#include <string>

namespace Qor::Platform {

enum class MessageBoxIcon { Information, Warning, Error };

// Shows a modal message box with no owner window and waits until it is dismissed. With no
// display the message goes to standard error instead.
void ShowMessageBox(const std::string& title, const std::string& text, MessageBoxIcon icon);

// Where message boxes go. Tests install their own sink to capture the Shift-JIS texts; an
// empty sink restores the default (the desktop, else standard error).
using MessageBoxSink = std::function<void(const std::string& title, const std::string& text, MessageBoxIcon icon)>;
void SetMessageBoxSink(MessageBoxSink sink);

}  // namespace Qor::Platform
