#include "platform/dialog/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/text/Cp932.h"

namespace Qor::Platform {
namespace {

struct SinkState {
  std::mutex mutex;
  MessageBoxSink sink;
};

SinkState& State() {
  static SinkState state;
  return state;
}

bool HasEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// A desktop is there to show the box: a display server is named and the video driver (chosen
// or forced) is not one of the headless ones.
bool DisplayAvailable() {
  const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                            std::strcmp(driver, "evdev") == 0))
    return false;
  return HasEnv("DISPLAY") || HasEnv("WAYLAND_DISPLAY");
}

void ShowOnDesktopOrStderr(const std::string& title, const std::string& text, MessageBoxIcon icon) {
  std::string utf8Title = Cp932ToUtf8(title);
  std::string utf8Text = Cp932ToUtf8(text);
  if (DisplayAvailable()) {
    Uint32 flags = icon == MessageBoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
                   : icon == MessageBoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                     : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(flags, utf8Title.c_str(), utf8Text.c_str(), nullptr) == 0) return;
  }
  const char* kind = icon == MessageBoxIcon::Error ? "error" : icon == MessageBoxIcon::Warning ? "warning" : "information";
  std::fprintf(stderr, "[%s] %s\n%s\n", kind, utf8Title.c_str(), utf8Text.c_str());
  std::fflush(stderr);
}

}  // namespace

void ShowMessageBox(const std::string& title, const std::string& text, MessageBoxIcon icon) {
  MessageBoxSink sink;
  {
    std::lock_guard lock(State().mutex);
    sink = State().sink;
  }
  if (sink) {
    sink(title, text, icon);
    return;
  }
  ShowOnDesktopOrStderr(title, text, icon);
}

void SetMessageBoxSink(MessageBoxSink sink) {
  std::lock_guard lock(State().mutex);
  State().sink = std::move(sink);
}

}  // namespace Qor::Platform
