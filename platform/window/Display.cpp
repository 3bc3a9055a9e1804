#include <SDL.h>

#include "platform/window/Window.h"

namespace Qor::Platform {

bool StartVideo() { return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }

void StopVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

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
