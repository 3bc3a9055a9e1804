// The GL context on the program's window and which thread holds it.
#include <SDL.h>
#include <epoxy/gl.h>
#include <malloc.h>

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gl/GLDevice.h"
#include "platform/gl/GLInternal.h"

namespace Qor::Platform {

namespace {

// The context this thread holds (if any). When the thread ends, the context is let go so that
// another thread can take it (a context current on a finished thread could never be taken).
struct ThreadContext {
  std::shared_ptr<GLContextState> current;
  bool usedSdl = false;
  ~ThreadContext();
};
thread_local ThreadContext t_thread;
// Set once this thread's record is gone: a device that outlives it (a static one, destroyed after
// the main thread's thread-local objects) must not touch the record any more.
thread_local bool t_threadGone = false;

ThreadContext::~ThreadContext() {
  t_threadGone = true;
  if (current) {
    std::lock_guard<std::mutex> lock(current->mutex);
    if (current->owner == std::this_thread::get_id()) {
      SDL_GL_MakeCurrent(nullptr, nullptr);
      current->owner = std::thread::id();
      current->borrowed = false;
    }
  }
  // SDL keeps the current context in per-thread data that it frees only for its own threads.
  if (usedSdl) SDL_TLSCleanup();
}

// Forgets state as this thread's current context (when the thread's record still exists).
void ForgetHere(const std::shared_ptr<GLContextState>& state) {
  if (!t_threadGone && t_thread.current == state) t_thread.current.reset();
}

// The calling thread now holds state's context: whatever context it held before is no longer
// current here.
void BecomeCurrent(const std::shared_ptr<GLContextState>& state) {
  if (t_threadGone) return;
  t_thread.usedSdl = true;
  std::shared_ptr<GLContextState> previous = std::exchange(t_thread.current, state);
  if (previous && previous != state) {
    std::lock_guard<std::mutex> lock(previous->mutex);
    if (previous->owner == std::this_thread::get_id()) {
      previous->owner = std::thread::id();
      previous->borrowed = false;
    }
  }
}

void SetContextAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
}

// A software rasteriser bins every frame's triangles into fresh memory of the C heap (megabytes
// for a busy frame) and frees it when the frame is drawn. With the allocator's own thresholds
// that memory went back to the system after most frames and was faulted in, page by page, by
// the next one. The heap now keeps up to 64 MiB of free memory at its top, and blocks below
// 4 MiB come from the heap rather than from maps of their own (what the allocator does by itself
// after its first large free, before a threshold set here stops it from adapting). Set once for
// the process, before the driver allocates its first frame.
void KeepDriverFrameMemory() {
#ifdef __GLIBC__
  static std::once_flag once;
  std::call_once(once, [] {
    // Either setting stops the allocator's own adapting: the second only with the first.
    if (mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024) == 1) mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  });
#endif
}

}  // namespace

void GLTexture::Release() {
  if (m_texture == 0 && m_framebuffer == 0 && m_depth == 0) {
    m_owner.reset();
    return;
  }
  if (std::shared_ptr<GLContextState> state = m_owner.lock()) {
    std::unique_lock<std::mutex> lock(state->mutex);
    if (!state->destroyed) {
      if (state->owner == std::this_thread::get_id()) {
        lock.unlock();
        if (m_framebuffer != 0) glDeleteFramebuffers(1, &m_framebuffer);
        if (m_depth != 0) glDeleteRenderbuffers(1, &m_depth);
        if (m_texture != 0) glDeleteTextures(1, &m_texture);
        // The device's cached bindings may name what was just deleted.
        state->bindingsStale = true;
      } else {
        if (m_framebuffer != 0) state->deadFramebuffers.push_back(m_framebuffer);
        if (m_depth != 0) state->deadRenderbuffers.push_back(m_depth);
        if (m_texture != 0) state->deadTextures.push_back(m_texture);
      }
    }
  }
  m_owner.reset();
  m_texture = m_framebuffer = m_depth = 0;
  m_width = m_height = 0;
}

bool GLTexture::IsMadeBy(const GLDevice& device) const {
  std::shared_ptr<GLContextState> state = m_owner.lock();
  return state && state == device.m_state && m_texture != 0;
}

GLDevice::Use::Use(Use&& other) noexcept
    : m_device(std::exchange(other.m_device, nullptr)), m_letGo(std::exchange(other.m_letGo, false)) {}

GLDevice::Use::~Use() {
  if (m_device != nullptr && m_letGo) m_device->LetGo();
}

std::shared_ptr<GLDevice> GLDevice::Create(void* window, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::shared_ptr<GLDevice>();
  };
  if (window == nullptr) return fail("no window");
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return fail("video is not started");
  SDL_Window* sdlWindow = static_cast<SDL_Window*>(window);
  KeepDriverFrameMemory();
  SetContextAttributes();
  SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
  if (context == nullptr) return fail(std::string("cannot create an OpenGL 3.3 context: ") + SDL_GetError());

  std::shared_ptr<GLDevice> device(new GLDevice());
  device->m_state = std::make_shared<GLContextState>();
  device->m_state->window = sdlWindow;
  device->m_state->context = context;
  device->m_state->owner = std::this_thread::get_id();
  device->m_state->borrowed = true;
  BecomeCurrent(device->m_state);

  std::string why;
  if (!device->Initialise(&why)) {
    device.reset();  // the destructor deletes the context
    return fail(why);
  }
  // The thread that made the device (the main thread at start-up) is not the one that draws.
  device->LetGo();
  return device;
}

GLDevice::Use GLDevice::Enter(bool keep) {
  GLContextState& state = *m_state;
  const std::thread::id me = std::this_thread::get_id();
  {
    std::unique_lock<std::mutex> lock(state.mutex);
    if (state.destroyed) return Use();
    if (state.owner == me) {
      if (keep) state.borrowed = false;
      lock.unlock();
      DeleteDeadNames();
      return Use(this, false);
    }
    if (state.owner != std::thread::id()) return Use();
    if (SDL_GL_MakeCurrent(state.window, state.context) != 0) return Use();
    state.owner = me;
    state.borrowed = !keep;
    // The context's bindings may have been changed by nobody else, but a thread switch is rare
    // enough to simply bind everything again.
    state.bindingsStale = true;
  }
  BecomeCurrent(m_state);
  DeleteDeadNames();
  return Use(this, !keep);
}

void GLDevice::LetGo() {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  if (m_state->owner != std::this_thread::get_id() || !m_state->borrowed) return;
  SDL_GL_MakeCurrent(nullptr, nullptr);
  m_state->owner = std::thread::id();
  m_state->borrowed = false;
  ForgetHere(m_state);
}

void GLDevice::DeleteDeadNames() {
  std::vector<uint32_t> textures, framebuffers, renderbuffers;
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    textures.swap(m_state->deadTextures);
    framebuffers.swap(m_state->deadFramebuffers);
    renderbuffers.swap(m_state->deadRenderbuffers);
  }
  if (textures.empty() && framebuffers.empty() && renderbuffers.empty()) return;
  if (!framebuffers.empty()) glDeleteFramebuffers(static_cast<GLsizei>(framebuffers.size()), framebuffers.data());
  if (!renderbuffers.empty()) glDeleteRenderbuffers(static_cast<GLsizei>(renderbuffers.size()), renderbuffers.data());
  if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
  m_state->bindingsStale = true;
}

void ForgetContextOnThisThread(const std::shared_ptr<GLContextState>& state) { ForgetHere(state); }

bool GLDevice::Probe(GLAdapter* out) {
  if (out == nullptr) return false;
  const bool startedVideo = SDL_WasInit(SDL_INIT_VIDEO) == 0;
  if (startedVideo && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext previousContext = SDL_GL_GetCurrentContext();

  bool ok = false;
  SetContextAttributes();
  SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (window != nullptr) {
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context != nullptr) {
      if (epoxy_gl_version() >= 33) {
        const GLubyte* renderer = glGetString(GL_RENDERER);
        out->renderer = renderer ? reinterpret_cast<const char*>(renderer) : "OpenGL";
        GLint size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        out->maxTextureSize = size > 0 ? static_cast<uint32_t>(size) : 0;
        ok = out->maxTextureSize > 0;
      }
      SDL_GL_MakeCurrent(nullptr, nullptr);
      SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(window);
  }
  if (previousContext != nullptr) SDL_GL_MakeCurrent(previousWindow, previousContext);
  if (startedVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return ok;
}

}  // namespace Qor::Platform
