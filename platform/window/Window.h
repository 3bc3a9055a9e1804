// The program's one top-level window and the window system's event stream, on the main
// thread. The window is made able to carry an OpenGL context (the drawing device is created
// on it); its native handle, handed to the modules as an opaque pointer, is the SDL_Window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

namespace Qor::Platform {

// Starts and stops the video subsystem (counted: every successful Start needs a Stop).
bool StartVideo();
void StopVideo();

struct DisplayInfo {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int refreshRate = 0;
};
// The primary screen's desktop mode; false when there is no display.
bool GetDesktopInfo(DisplayInfo& out);

// Keeps the screen saver and monitor power saving off while the program runs.
void DisableScreenSaver();

class NativeWindow {
public:
  struct Params {
    std::string title;  // Shift-JIS
    int width = 640;     // client size
    int height = 480;
    bool fullScreen = false;  // borderless, covering the whole screen
    bool openGL = true;
  };

  // A shown window (centred when windowed), or null (the reason goes to the error text).
  static std::unique_ptr<NativeWindow> Create(const Params& params, std::string* error = nullptr);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  void* GetHandle() const { return m_window; }
  uint32_t GetId() const { return m_id; }

  // Leaves full screen (if needed), takes the client size and centres the window.
  void SetWindowed(int width, int height);
  // Borderless over the whole screen at the desktop's size.
  void SetFullScreen();
  bool IsFullScreen() const;
  void GetClientSize(int& width, int& height) const;
  bool HasInputFocus() const;
  void Hide();

private:
  explicit NativeWindow(SDL_Window* window);

  SDL_Window* m_window;
  uint32_t m_id;
};

}  // namespace Qor::Platform
