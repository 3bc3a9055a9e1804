// State shared by the GL device's files: who holds the context, and what waits for deletion.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct SDL_Window;

namespace Qor::Platform {

struct GLContextState {
  std::mutex mutex;
  SDL_Window* window = nullptr;
  void* context = nullptr;  // SDL_GLContext
  std::thread::id owner;     // the thread the context is current on; none when let go
  bool borrowed = false;     // let go again when the borrowing Use ends
  bool destroyed = false;
  // Set when GL names were deleted or the context changed threads: the cached bindings are
  // then checked against GL again. Only touched by the thread that holds the context.
  bool bindingsStale = true;
  std::vector<uint32_t> deadTextures;
  std::vector<uint32_t> deadFramebuffers;
  std::vector<uint32_t> deadRenderbuffers;
};

// The calling thread no longer counts state's context as its own.
void ForgetContextOnThisThread(const std::shared_ptr<GLContextState>& state);

}  // namespace Qor::Platform
