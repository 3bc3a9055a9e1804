/*
 * Creates and drives the one SDL window. Create requires the video subsystem to be started. It
 * sets the OpenGL attributes before the window exists and turns the Shift-JIS title into UTF-8.
 * NativeWindow owns the SDL_Window and destroys it. Its id is read once at construction and is the
 * windowId that window events carry.
 */
#include "platform/window/Window.h"

#include <SDL.h>

#include "platform/text/Cp932.h"

namespace Qor::Platform {

std::unique_ptr<NativeWindow> NativeWindow::Create(const Params& params, std::string* error) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    if (error) *error = "video is not started";
    return nullptr;
  }
  Uint32 flags = SDL_WINDOW_SHOWN;
  if (params.openGL) {
    // What the drawing device asks of the window's pixel format: a double-buffered RGB colour
    // buffer with a depth buffer, for an OpenGL 3.3 core context.
    flags |= SDL_WINDOW_OPENGL;
    // These attributes are global SDL state that is read when a window is created, so they must be
    // set before SDL_CreateWindow. They remain in effect for any later window.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  }
  if (params.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // Bad title bytes become U+FFFD, so the title itself never makes creation fail.
  std::string title = Cp932ToUtf8(params.title);
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        params.width, params.height, flags);
  if (window == nullptr) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  // Keyboard characters reach nothing in the program: no text input, no input method.
  SDL_StopTextInput();
  return std::unique_ptr<NativeWindow>(new NativeWindow(window));
}

NativeWindow::NativeWindow(SDL_Window* window) : m_window(window), m_id(SDL_GetWindowID(window)) {}

NativeWindow::~NativeWindow() { SDL_DestroyWindow(m_window); }

void NativeWindow::SetWindowed(int width, int height) {
  // A desktop full-screen window keeps the screen's size, so it must leave full screen before the
  // new size can take effect.
  if (IsFullScreen()) SDL_SetWindowFullscreen(m_window, 0);
  SDL_SetWindowSize(m_window, width, height);
  SDL_SetWindowPosition(m_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  SDL_ShowWindow(m_window);
}

void NativeWindow::SetFullScreen() {
  SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowWindow(m_window);
  SDL_RaiseWindow(m_window);
}

// The FULLSCREEN_DESKTOP mask contains the plain FULLSCREEN bit, so an exclusive full-screen
// window also tests true here.
bool NativeWindow::IsFullScreen() const {
  return (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void NativeWindow::GetClientSize(int& width, int& height) const { SDL_GetWindowSize(m_window, &width, &height); }

bool NativeWindow::HasInputFocus() const { return (SDL_GetWindowFlags(m_window) & SDL_WINDOW_INPUT_FOCUS) != 0; }


void NativeWindow::Hide() { SDL_HideWindow(m_window); }

}  // namespace Qor::Platform
