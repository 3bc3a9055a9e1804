// Message boxes for the user: start-up failures and the few notices the program shows before
// or outside its window. Texts are the program's Shift-JIS bytes.
#pragma once

#include <functional>
#include <string>

namespace Qor::Platform {

enum class MessageBoxIcon { Information, Warning, Error };

// Shows a modal message box with no owner window and waits until it is dismissed. With no
// display the message goes to standard error instead. A request to end the program (SIGTERM,
// SIGINT or SIGHUP) while the box is up stops the wait at once: the box is killed where it runs as a
// process of its own, and false is returned so that the caller can end the program. The handler that was
// installed for the signal before (SDL's turns it into its quit event) still receives it.
// True when the box was answered.
bool ShowMessageBox(const std::string& title, const std::string& text, MessageBoxIcon icon);

// Where message boxes go. Tests install their own sink to capture the Shift-JIS texts; an
// empty sink restores the default (the desktop, else standard error). The sink runs on a thread
// of its own while the caller waits, as the desktop's box does.
using MessageBoxSink = std::function<void(const std::string& title, const std::string& text, MessageBoxIcon icon)>;
void SetMessageBoxSink(MessageBoxSink sink);

}  // namespace Qor::Platform
