// The drawing device over OpenGL 3.3 (core profile, functions through libepoxy): the context on
// the program's SDL window, the programs that draw pre-transformed sprite vertices, textures and
// render targets with their own 16-bit depth buffers, the cached pipeline state, read-back and
// the final copy to the window.
//
// Conventions the callers rely on:
// - Vertices are pre-transformed (pixels of the current target, depth 0..1, reciprocal w); the
//   programs add the half pixel that the callers subtract for pixel centres on integer
//   coordinates, and interpolate perspective-correctly from w.
// - Inside every target row 0 is the top, as in uploads and read-backs; only Present flips.
// - Sampling is nearest with repeat addressing and no mipmaps; fragments whose alpha is below
//   8/255 are discarded; depth test LEQUAL with depth writes on, cleared to 1.0.
// - Render targets have no alpha: they sample and read back as opaque.
//
// Threads: the context is current on at most one thread. A thread gets it through Enter: a
// kept context stays current on that thread until the thread ends; a borrowed one is let go when
// the Use ends. While a thread keeps it, Enter on any other thread fails. GL names of textures
// dropped on other threads are deleted by the owning thread at its next Enter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Qor::Platform {

enum class GLPixelFormat : uint8_t {
  A8R8G8B8,  // 32-bit words, alpha in the top byte
  A4R4G4B4,  // 16-bit words, alpha in the top nibble
  X8R8G8B8,  // render target: 32-bit words, the top byte ignored (reads back as 0xFF)
  R5G6B5,    // render target: 16-bit words
};
uint32_t GLBytesPerPixel(GLPixelFormat format);

// One pre-transformed vertex (28 bytes).
struct GLVertex {
  float x;
  float y;
  float z;
  float rhw;
  uint32_t color;  // ARGB
  float u;
  float v;
};
static_assert(sizeof(GLVertex) == 28);

struct GLContextState;
class GLDevice;

// The GL side of one texture or render target. Its names belong to the device that made them;
// a texture made by a device that is gone is simply made again by the next one.
class GLTexture {
public:
  GLTexture() = default;
  ~GLTexture() { Release(); }
  GLTexture(const GLTexture&) = delete;
  GLTexture& operator=(const GLTexture&) = delete;

  // Gives the names back: deleted at once on the thread that holds the context, otherwise by
  // that thread at its next Enter. Any thread.
  void Release();
  bool IsMadeBy(const GLDevice& device) const;

private:
  friend class GLDevice;
  std::weak_ptr<GLContextState> m_owner;
  uint32_t m_texture = 0;
  uint32_t m_framebuffer = 0;
  uint32_t m_depth = 0;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  GLPixelFormat m_format = GLPixelFormat::A8R8G8B8;
  bool m_renderTarget = false;
  bool m_withDepth = false;
};

enum class GLEffectKind : uint8_t { None, Mosaic, Spiral };

// A full-image effect drawn in place of the plain sprite program.
struct GLEffect {
  GLEffectKind kind = GLEffectKind::None;
  // Mosaic: texture aspect (width / height), cells across the texture's width.
  // Spiral: centre u, centre v, strength (radians of twist per texture width of distance).
  float params[3] = {0, 0, 0};
};

struct GLDrawState {
  int32_t colorOp = 0;    // 0 modulate, 1 add, 2 vertex colour; negative: keep the device's
  bool alphaBlend = false;
  int32_t blendType = 0;  // 0..7; negative: keep the device's blend factors
  GLEffect effect;
};

struct GLAdapter {
  std::string renderer;
  uint32_t maxTextureSize = 0;
};

// The program of the final copy of the back buffer into the window: one quad over the whole
// window made from the vertex index (no attributes), the picture turned upside down (row 0 of the
// back buffer is the top of the window), sampled from texture unit 0 ("uTexture"). Public so that
// the raw OpenGL floor of the benchmarks presents exactly as the device does.
inline constexpr const char* kGLPresentVertexSource = R"(#version 330 core
out vec2 vTexCoord;
void main() {
  vec2 p = vec2((gl_VertexID & 1) != 0 ? 1.0 : 0.0, (gl_VertexID & 2) != 0 ? 1.0 : 0.0);
  vTexCoord = vec2(p.x, 1.0 - p.y);
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
inline constexpr const char* kGLPresentFragmentSource = R"(#version 330 core
in vec2 vTexCoord;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = vec4(texture(uTexture, vTexCoord).rgb, 1.0); }
)";

class GLDevice {
public:
  // The context on window (an SDL_Window made with SDL_WINDOW_OPENGL), released from the
  // calling thread before returning. Null with the reason in error.
  static std::shared_ptr<GLDevice> Create(void* window, std::string* error);
  // What a device on this machine would report, from a short-lived hidden window; the calling
  // thread's current context is left as it was. False when no OpenGL 3.3 context can be made.
  static bool Probe(GLAdapter* out);

  ~GLDevice();
  GLDevice(const GLDevice&) = delete;
  GLDevice& operator=(const GLDevice&) = delete;

  // Holds the context on the calling thread for its lifetime (see the file comment).
  class Use {
  public:
    Use() = default;
    Use(Use&& other) noexcept;
    Use& operator=(Use&&) = delete;
    ~Use();
    explicit operator bool() const { return m_device != nullptr; }

  private:
    friend class GLDevice;
    Use(GLDevice* device, bool letGo) : m_device(device), m_letGo(letGo) {}
    GLDevice* m_device = nullptr;
    bool m_letGo = false;
  };
  Use Enter(bool keep);

  const GLAdapter& GetAdapter() const { return m_adapter; }

  // The back buffer's size and depth. Any thread; made on the context's thread when next used.
  void SetBackBuffer(uint32_t width, uint32_t height, bool use16bit);
  void GetBackBufferSize(uint32_t* width, uint32_t* height) const;

  // Everything below runs on the thread that holds the context (Enter).

  // Makes the GL objects when missing, made by another device or of another size or format. A
  // new texture is transparent black; a new render target opaque black. A render target has its
  // own depth buffer unless withDepth is false: draws into one without pass the depth test, which
  // is exact only for targets drawn by one quad at a time over a clear.
  bool PrepareTexture(GLTexture& texture, uint32_t width, uint32_t height, GLPixelFormat format, bool renderTarget,
                      bool withDepth = true);
  // Replaces the whole texture from pixels in its own format (rows pitch bytes apart, row 0 first).
  bool Upload(GLTexture& texture, const void* pixels, int32_t pitch);
  // Reads a render target's whole picture in its own format, row 0 first.
  bool ReadBack(GLTexture& texture, void* pixels, int32_t pitch);

  // target: a prepared render target, or null for the back buffer.
  bool Clear(GLTexture* target, uint32_t argb);
  // texture null: an opaque white texture. quads: groups of four vertices, each drawn as the
  // triangles (0, 1, 3) and (0, 3, 2).
  bool DrawQuads(GLTexture* target, GLTexture* texture, const GLDrawState& state, const GLVertex* vertices,
                 uint32_t quads);
  bool DrawStrip(GLTexture* target, GLTexture* texture, const GLDrawState& state, const GLVertex* vertices,
                 uint32_t count);
  // Copies the back buffer into the window (flipped, scaled to the window) and shows it.
  bool Present();
  // What Clear(null, clearArgb), DrawQuads(null, ...) and Present would show, drawn straight into
  // the window when it has the back buffer's size and the batch is one quad (the window has no
  // depth buffer of the back buffer's, so only a single quad is drawn alike; one full-window pass
  // fewer). The back buffer
  // is left as it was: the draw is kept and made into it as soon as anything uses the back buffer
  // (a read, a write, a draw or a Present), or before its texture changes while the back buffer
  // is kept (SetBackBufferKept). A window of another size takes the route through the back buffer.
  // The caller keeps the texture alive until the next PresentQuads or ForgetWindowDraw.
  bool PresentQuads(GLTexture* texture, const GLDrawState& state, const GLVertex* vertices, uint32_t quads,
                    uint32_t clearArgb);
  // Whether something may still read the back buffer after the texture of a window draw changes.
  void SetBackBufferKept(bool kept);
  // The texture of the last window draw is going away: the draw is dropped (no GL call; any thread
  // that serialises with the drawing one).
  void ForgetWindowDraw();
  // The back buffer as ARGB words (alpha 0xFF), width x height, row 0 first, packed.
  bool ReadBackBuffer(uint32_t* argb, uint32_t width, uint32_t height);
  bool WriteBackBuffer(const uint32_t* argb, uint32_t width, uint32_t height);

  uint32_t GetDrawCallCount() const { return m_drawCalls; }
  // Texture uploads (Upload) since the device was made.
  uint32_t GetUploadCount() const { return m_uploads; }

  struct Impl;

private:
  friend class GLTexture;
  GLDevice();
  bool Initialise(std::string* error);
  void ReleaseObjects();
  void LetGo();
  void DeleteDeadNames();
  bool BindTarget(GLTexture* target);
  bool PrepareDraw(GLTexture* target, GLTexture* texture, const GLDrawState& state, const GLVertex* vertices,
                   uint32_t count);
  // The kept window draw is made into the back buffer (always), or before its texture changes
  // (only while the back buffer is kept; otherwise it is dropped).
  void MakeWindowDrawIntoBackBuffer();
  bool SetUpDraw(GLTexture* texture, const GLDrawState& state, const GLVertex* vertices, uint32_t count,
                 float targetWidth, float targetHeight, float flipY);
  // Draws quads from the vertices in place, growing the shared index pattern as needed.
  void DrawIndexedQuads(uint32_t quads);
  // The back buffer asked for by SetBackBuffer.
  void GetWantedBackBuffer(uint32_t* width, uint32_t* height, bool* use16bit) const;
  void TextureChanging(const GLTexture& texture);

  std::shared_ptr<GLContextState> m_state;
  std::unique_ptr<Impl> m_impl;
  GLAdapter m_adapter;
  uint32_t m_drawCalls = 0;
  uint32_t m_uploads = 0;
};

}  // namespace Qor::Platform
