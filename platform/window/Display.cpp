#include <SDL.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/window/Window.h"

namespace Qor::Platform {
namespace {

// A hang-up (the terminal the game was started from is gone) is a request to end, as SIGTERM
// is: it is sent on as SIGTERM, so that one road ends the game for both (SDL's handler makes
// its quit event of it, and the game ends in order, its writes finished and its logs closed).
void OnHangUp(int) {
  const int saved = errno;
  ::kill(::getpid(), SIGTERM);
  errno = saved;
}

bool HangUpHandlerIs(void (*handler)(int)) {
  struct sigaction current {};
  return ::sigaction(SIGHUP, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
         current.sa_handler == handler;
}

}  // namespace

bool StartVideo() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // SDL hears SIGTERM and SIGINT from here on; a hang-up joins them, unless the program was
  // started with hang-ups ignored (nohup), which it goes on ignoring.
  if (HangUpHandlerIs(SIG_DFL)) {
    struct sigaction action {};
    action.sa_handler = &OnHangUp;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGHUP, &action, nullptr);
  }
  return true;
}

void StopVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // With the last user of the video gone, SDL gives SIGTERM back to its default action, and the
  // hang-up goes back with it.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && HangUpHandlerIs(&OnHangUp)) ::signal(SIGHUP, SIG_DFL);
}

bool GetDesktopInfo(DisplayInfo& out) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  SDL_DisplayMode mode {};
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  out.width = mode.w;
  out.height = mode.h;
  out.bitsPerPixel = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
  out.refreshRate = mode.refresh_rate;
  return true;
}

void DisableScreenSaver() { SDL_DisableScreenSaver(); }

}  // namespace Qor::Platform
