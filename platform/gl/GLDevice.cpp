// Programs, buffers, textures, targets and the cached pipeline state of the GL device.
#include "platform/gl/GLDevice.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl/GLInternal.h"

namespace Qor::Platform {

namespace {

// Every program shares the vertex stage: pixels of the target to clip space, with the half
// pixel that the callers subtract added back, and w = 1 / rhw so that the interpolation is
// perspective-correct. Inside targets row 0 (y = 0) is GL's first row.
const char* const kVertexSource = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aTexCoord;
uniform vec2 uTargetSize;
uniform float uFlipY;  // -1 when drawing straight into the window, whose first row is the bottom
out vec4 vColor;
out vec2 vTexCoord;
void main() {
  float w = 1.0 / aPosition.w;
  vec2 ndc = (aPosition.xy + 0.5) / uTargetSize * 2.0 - 1.0;
  gl_Position = vec4(vec2(ndc.x, ndc.y * uFlipY) * w, (2.0 * aPosition.z - 1.0) * w, w);
  vColor = aColor;
  vTexCoord = aTexCoord;
}
)";

// The colour operations, the alpha test at 8/255 and the two full-image effects. EFFECT 1 is
// the mosaic: the picture is cut into square cells (uMosaic.y cells across the texture's width,
// uMosaic.x the texture's width / height) and each cell shows the texel at its top-left
// corner; with as many cells as texels the picture is unchanged. EFFECT 2 is the spiral: each
// point turns about the centre (uSpiral.xy, texture coordinates) by uSpiral.z radians per
// texture width of distance.
const char* const kFragmentSource = R"(
in vec4 vColor;
in vec2 vTexCoord;
uniform sampler2D uTexture;
uniform int uColorOp;
uniform vec3 uEffect;
out vec4 fragColor;
void main() {
  vec2 uv = vTexCoord;
#if EFFECT == 1
  vec2 cells = vec2(uEffect.y, uEffect.y / uEffect.x);
  if (cells.x > 0.0 && cells.y > 0.0 && !isinf(cells.x) && !isinf(cells.y)) {
    uv = floor(uv * cells) / cells + 0.5 / max(vec2(textureSize(uTexture, 0)), vec2(1.0));
  }
#elif EFFECT == 2
  // A texture without storage has no size: it counts as one texel, so nothing divides by 0.
  vec2 size = max(vec2(textureSize(uTexture, 0)), vec2(1.0));
  vec2 scale = vec2(1.0, size.y / size.x);
  vec2 d = (uv - uEffect.xy) * scale;
  float angle = uEffect.z * length(d);
  if (!isnan(angle) && !isinf(angle)) {
    float s = sin(angle);
    float c = cos(angle);
    uv = uEffect.xy + vec2(c * d.x - s * d.y, s * d.x + c * d.y) / scale;
  }
#endif
  vec4 t = texture(uTexture, uv);
  vec3 rgb;
  if (uColorOp == 1) {
    rgb = min(t.rgb + vColor.rgb, vec3(1.0));
  } else if (uColorOp == 2) {
    rgb = vColor.rgb;
  } else {
    rgb = t.rgb * vColor.rgb;
  }
  float a = t.a * vColor.a;
  if (a < 7.5 / 255.0) discard;
  fragColor = vec4(rgb, a);
}
)";

// A row pitch in bytes that is a whole number of pixels and holds at least width of them.
bool PitchHoldsRow(int32_t pitch, uint32_t bytesPerPixel, uint32_t width) {
  return pitch > 0 && static_cast<uint32_t>(pitch) % bytesPerPixel == 0 &&
         static_cast<uint32_t>(pitch) / bytesPerPixel >= width;
}

struct PixelTransfer {
  GLenum internalFormat;
  GLenum format;
  GLenum type;
};

PixelTransfer TransferOf(GLPixelFormat format, bool rgb565) {
  switch (format) {
    case GLPixelFormat::A8R8G8B8:
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
    case GLPixelFormat::A4R4G4B4:
      return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    case GLPixelFormat::X8R8G8B8:
      return {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
    case GLPixelFormat::R5G6B5:
      return {static_cast<GLenum>(rgb565 ? GL_RGB565 : GL_RGB8), GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
  }
  return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
}

// Source and destination factors of the eight blend types.
constexpr std::array<std::array<GLenum, 2>, 8> kBlendFactors = {{
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {GL_SRC_ALPHA, GL_ONE},
    {GL_ZERO, GL_ONE_MINUS_SRC_COLOR},
    {GL_DST_COLOR, GL_ZERO},
    {GL_ONE_MINUS_DST_COLOR, GL_ZERO},
    {GL_DST_COLOR, GL_ONE},
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    {GL_ONE_MINUS_DST_COLOR, GL_ONE},
}};

GLuint CompileShader(GLenum kind, const std::string& source, std::string* error);

GLuint LinkProgram(GLuint vertex, GLuint fragment, std::string* error) {
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    if (error) *error = std::string("program: ") + log;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

GLuint CompileShader(GLenum kind, const std::string& source, std::string* error) {
  GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    if (error) *error = std::string("shader: ") + log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

uint32_t GLBytesPerPixel(GLPixelFormat format) {
  return format == GLPixelFormat::A4R4G4B4 || format == GLPixelFormat::R5G6B5 ? 2 : 4;
}

struct GLDevice::Impl {
  struct Program {
    GLuint id = 0;
    GLint targetSize = -1;
    GLint colorOp = -1;
    GLint effect = -1;
    GLint flipY = -1;
    // Last values given to the uniforms.
    float flipYValue = 1.0f;
    float targetWidth = -1;
    float targetHeight = -1;
    int32_t colorOpValue = -1;
    std::array<float, 3> effectValue = {-1e30f, -1e30f, -1e30f};
  };
  std::array<Program, 3> programs;
  GLuint presentProgram = 0;
  GLuint presentArray = 0;  // no attributes: the present quad comes from the vertex index
  GLuint vertexArray = 0;
  GLuint vertexBuffer = 0;
  size_t vertexBytes = 0;  // the vertex buffer's storage, kept from draw to draw
  GLuint indexBuffer = 0;
  uint32_t indexQuads = 0;
  GLTexture white;
  GLTexture backBuffer;
  bool rgb565 = false;

  // The last PresentQuads, not yet made into the back buffer.
  struct WindowDraw {
    bool pending = false;
    GLTexture* texture = nullptr;
    GLDrawState state;
    std::vector<GLVertex> vertices;
    uint32_t clearArgb = 0;
  };
  WindowDraw windowDraw;
  bool backBufferKept = false;

  // The back buffer asked for (any thread, under the context state's lock).
  uint32_t wantedWidth = 1;
  uint32_t wantedHeight = 1;
  bool wanted16 = false;

  // Cached pipeline state (context thread only); 0xFFFFFFFF = unknown.
  GLuint boundProgram = 0xFFFFFFFFu;
  GLuint boundTexture = 0xFFFFFFFFu;
  GLuint boundFramebuffer = 0xFFFFFFFFu;
  GLsizei viewportWidth = -1;
  GLsizei viewportHeight = -1;
  int blendEnabled = -1;
  GLenum blendSource = GL_ONE;
  GLenum blendDestination = GL_ZERO;
  bool blendFactorsKnown = false;
  int32_t colorOp = 0;  // the device's colour operation (kept when a draw asks for a negative one)

  void Forget() {
    boundProgram = boundTexture = boundFramebuffer = 0xFFFFFFFFu;
    viewportWidth = viewportHeight = -1;
    blendEnabled = -1;
    blendFactorsKnown = false;
  }
  // The cached bindings, checked against GL again when names died or the context moved.
  Impl& Fresh(GLContextState& state) {
    if (state.bindingsStale) {
      Forget();
      state.bindingsStale = false;
    }
    return *this;
  }
  void BindTexture(GLuint texture) {
    if (boundTexture != texture) {
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, texture);
      boundTexture = texture;
    }
  }
  void BindFramebuffer(GLuint framebuffer) {
    if (boundFramebuffer != framebuffer) {
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
      boundFramebuffer = framebuffer;
    }
  }
};

GLDevice::GLDevice() : m_impl(std::make_unique<Impl>()) {}

bool GLDevice::Initialise(std::string* error) {
  if (epoxy_gl_version() < 33) {
    if (error) *error = "OpenGL 3.3 is not available";
    return false;
  }
  Impl& im = *m_impl;
  const GLubyte* renderer = glGetString(GL_RENDERER);
  m_adapter.renderer = renderer ? reinterpret_cast<const char*>(renderer) : "OpenGL";
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  m_adapter.maxTextureSize = maxSize > 0 ? static_cast<uint32_t>(maxSize) : 0;
  im.rgb565 = epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_ES2_compatibility");

  GLuint vertex = CompileShader(GL_VERTEX_SHADER, kVertexSource, error);
  if (vertex == 0) return false;
  for (int kind = 0; kind < 3; ++kind) {
    std::string source = "#version 330 core\n#define EFFECT " + std::to_string(kind) + "\n" + kFragmentSource;
    GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, source, error);
    if (fragment == 0) {
      glDeleteShader(vertex);
      return false;
    }
    GLuint program = LinkProgram(vertex, fragment, error);
    glDeleteShader(fragment);
    if (program == 0) {
      glDeleteShader(vertex);
      return false;
    }
    Impl::Program& p = im.programs[static_cast<size_t>(kind)];
    p.id = program;
    p.targetSize = glGetUniformLocation(program, "uTargetSize");
    p.colorOp = glGetUniformLocation(program, "uColorOp");
    p.effect = glGetUniformLocation(program, "uEffect");
    p.flipY = glGetUniformLocation(program, "uFlipY");
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "uTexture"), 0);
    glUniform1f(p.flipY, 1.0f);
  }
  glDeleteShader(vertex);
  {
    GLuint presentVertex = CompileShader(GL_VERTEX_SHADER, kGLPresentVertexSource, error);
    GLuint presentFragment = CompileShader(GL_FRAGMENT_SHADER, kGLPresentFragmentSource, error);
    if (presentVertex != 0 && presentFragment != 0) im.presentProgram = LinkProgram(presentVertex, presentFragment, error);
    if (presentVertex != 0) glDeleteShader(presentVertex);
    if (presentFragment != 0) glDeleteShader(presentFragment);
    if (im.presentProgram == 0) return false;
    glUseProgram(im.presentProgram);
    glUniform1i(glGetUniformLocation(im.presentProgram, "uTexture"), 0);
    glGenVertexArrays(1, &im.presentArray);
  }

  glGenVertexArrays(1, &im.vertexArray);
  glBindVertexArray(im.vertexArray);
  glGenBuffers(1, &im.vertexBuffer);
  glGenBuffers(1, &im.indexBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, im.vertexBuffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, im.indexBuffer);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(GLVertex), reinterpret_cast<const void*>(0));
  // The colour word is B, G, R, A in memory; GL_BGRA hands it to the program as R, G, B, A.
  glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GLVertex), reinterpret_cast<const void*>(16));
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GLVertex), reinterpret_cast<const void*>(20));

  // Fixed for the device's whole life.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DITHER);
  glDepthRange(0.0, 1.0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Present waits for the display's next refresh, as the original presentation interval does.
  SDL_GL_SetSwapInterval(1);

  if (!PrepareTexture(im.white, 1, 1, GLPixelFormat::A8R8G8B8, false)) {
    if (error) *error = "cannot create textures";
    return false;
  }
  const uint32_t white = 0xFFFFFFFFu;
  Upload(im.white, &white, 4);
  if (glGetError() != GL_NO_ERROR) {
    if (error) *error = "OpenGL error during set-up";
    return false;
  }
  m_state->bindingsStale = true;
  return true;
}

GLDevice::~GLDevice() {
  if (!m_state) return;
  {
    Use use = Enter(false);
    if (use) ReleaseObjects();
  }
  std::lock_guard<std::mutex> lock(m_state->mutex);
  m_state->destroyed = true;
  m_state->deadTextures.clear();
  m_state->deadFramebuffers.clear();
  m_state->deadRenderbuffers.clear();
  if (m_state->owner == std::this_thread::get_id()) {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    m_state->owner = std::thread::id();
    ForgetContextOnThisThread(m_state);
  }
  // A context still current on another thread is freed when that thread lets it go.
  SDL_GL_DeleteContext(m_state->context);
  m_state->context = nullptr;
}

void GLDevice::ReleaseObjects() {
  Impl& im = *m_impl;
  ForgetWindowDraw();
  im.white.Release();
  im.backBuffer.Release();
  for (Impl::Program& p : im.programs) {
    if (p.id != 0) glDeleteProgram(p.id);
    p.id = 0;
  }
  if (im.vertexBuffer != 0) glDeleteBuffers(1, &im.vertexBuffer);
  if (im.indexBuffer != 0) glDeleteBuffers(1, &im.indexBuffer);
  if (im.vertexArray != 0) glDeleteVertexArrays(1, &im.vertexArray);
  if (im.presentArray != 0) glDeleteVertexArrays(1, &im.presentArray);
  if (im.presentProgram != 0) glDeleteProgram(im.presentProgram);
  im.presentArray = im.presentProgram = 0;
  im.vertexBuffer = im.indexBuffer = im.vertexArray = 0;
  im.vertexBytes = 0;
  im.indexQuads = 0;
  DeleteDeadNames();
}

void GLDevice::SetBackBuffer(uint32_t width, uint32_t height, bool use16bit) {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  m_impl->wantedWidth = std::max<uint32_t>(width, 1);
  m_impl->wantedHeight = std::max<uint32_t>(height, 1);
  m_impl->wanted16 = use16bit;
}

void GLDevice::GetBackBufferSize(uint32_t* width, uint32_t* height) const {
  bool use16;
  GetWantedBackBuffer(width, height, &use16);
}

void GLDevice::GetWantedBackBuffer(uint32_t* width, uint32_t* height, bool* use16bit) const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  if (width) *width = m_impl->wantedWidth;
  if (height) *height = m_impl->wantedHeight;
  *use16bit = m_impl->wanted16;
}

bool GLDevice::PrepareTexture(GLTexture& texture, uint32_t width, uint32_t height, GLPixelFormat format,
                              bool renderTarget, bool withDepth) {
  if (width == 0 || height == 0 || width > m_adapter.maxTextureSize || height > m_adapter.maxTextureSize) return false;
  withDepth = withDepth && renderTarget;
  if (texture.IsMadeBy(*this) && texture.m_width == width && texture.m_height == height &&
      texture.m_format == format && texture.m_renderTarget == renderTarget && texture.m_withDepth == withDepth) {
    return true;
  }
  TextureChanging(texture);
  texture.Release();
  Impl& im = m_impl->Fresh(*m_state);
  const PixelTransfer transfer = TransferOf(format, im.rgb565);
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  im.BindTexture(name);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(transfer.internalFormat), static_cast<GLsizei>(width),
               static_cast<GLsizei>(height), 0, transfer.format, transfer.type, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &name);
    im.boundTexture = 0xFFFFFFFFu;
    return false;
  }
  texture.m_owner = m_state;
  texture.m_texture = name;
  texture.m_width = width;
  texture.m_height = height;
  texture.m_format = format;
  texture.m_renderTarget = renderTarget;
  texture.m_withDepth = withDepth;
  if (renderTarget) {
    glGenFramebuffers(1, &texture.m_framebuffer);
    im.BindFramebuffer(texture.m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    if (withDepth) {
      glGenRenderbuffers(1, &texture.m_depth);
      glBindRenderbuffer(GL_RENDERBUFFER, texture.m_depth);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, static_cast<GLsizei>(width),
                            static_cast<GLsizei>(height));
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, texture.m_depth);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR) {
      texture.Release();
      im.Forget();
      return false;
    }
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  return true;
}

bool GLDevice::Upload(GLTexture& texture, const void* pixels, int32_t pitch) {
  if (!texture.IsMadeBy(*this) || pixels == nullptr) return false;
  const uint32_t bpp = GLBytesPerPixel(texture.m_format);
  if (!PitchHoldsRow(pitch, bpp, texture.m_width)) return false;
  TextureChanging(texture);
  Impl& im = m_impl->Fresh(*m_state);
  const PixelTransfer transfer = TransferOf(texture.m_format, im.rgb565);
  im.BindTexture(texture.m_texture);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / static_cast<int32_t>(bpp));
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(texture.m_width),
                  static_cast<GLsizei>(texture.m_height), transfer.format, transfer.type, pixels);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  ++m_uploads;
  return true;
}

bool GLDevice::ReadBack(GLTexture& texture, void* pixels, int32_t pitch) {
  if (!texture.IsMadeBy(*this) || !texture.m_renderTarget || pixels == nullptr) return false;
  const uint32_t bpp = GLBytesPerPixel(texture.m_format);
  if (!PitchHoldsRow(pitch, bpp, texture.m_width)) return false;
  Impl& im = m_impl->Fresh(*m_state);
  const PixelTransfer transfer = TransferOf(texture.m_format, im.rgb565);
  im.BindFramebuffer(texture.m_framebuffer);
  glPixelStorei(GL_PACK_ROW_LENGTH, pitch / static_cast<int32_t>(bpp));
  glReadPixels(0, 0, static_cast<GLsizei>(texture.m_width), static_cast<GLsizei>(texture.m_height), transfer.format,
               transfer.type, pixels);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  return glGetError() == GL_NO_ERROR;
}

bool GLDevice::BindTarget(GLTexture* target) {
  Impl& im = m_impl->Fresh(*m_state);
  if (target == nullptr) {
    MakeWindowDrawIntoBackBuffer();
    uint32_t width, height;
    bool use16;
    GetWantedBackBuffer(&width, &height, &use16);
    if (!PrepareTexture(im.backBuffer, width, height, use16 ? GLPixelFormat::R5G6B5 : GLPixelFormat::X8R8G8B8, true)) {
      return false;
    }
    target = &im.backBuffer;
  } else if (!target->IsMadeBy(*this) || !target->m_renderTarget) {
    return false;
  } else {
    TextureChanging(*target);
  }
  im.BindFramebuffer(target->m_framebuffer);
  const auto width = static_cast<GLsizei>(target->m_width);
  const auto height = static_cast<GLsizei>(target->m_height);
  if (im.viewportWidth != width || im.viewportHeight != height) {
    glViewport(0, 0, width, height);
    im.viewportWidth = width;
    im.viewportHeight = height;
  }
  return true;
}

bool GLDevice::Clear(GLTexture* target, uint32_t argb) {
  // The whole back buffer is about to be wiped: a kept window draw need not be made into it first.
  if (target == nullptr) m_impl->windowDraw.pending = false;
  if (!BindTarget(target)) return false;
  glClearColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
               static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  return true;
}

bool GLDevice::PrepareDraw(GLTexture* target, GLTexture* texture, const GLDrawState& state, const GLVertex* vertices,
                           uint32_t count) {
  if (vertices == nullptr || count == 0) return false;
  if (!BindTarget(target)) return false;
  return SetUpDraw(texture, state, vertices, count, static_cast<float>(m_impl->viewportWidth),
                   static_cast<float>(m_impl->viewportHeight), 1.0f);
}

bool GLDevice::SetUpDraw(GLTexture* texture, const GLDrawState& state, const GLVertex* vertices, uint32_t count,
                         float targetWidth, float targetHeight, float flipY) {
  Impl& im = *m_impl;
  if (texture != nullptr && !texture->IsMadeBy(*this)) return false;

  size_t programIndex = 0;
  if (state.effect.kind == GLEffectKind::Mosaic) programIndex = 1;
  if (state.effect.kind == GLEffectKind::Spiral) programIndex = 2;
  Impl::Program& program = im.programs[programIndex];
  if (im.boundProgram != program.id) {
    glUseProgram(program.id);
    glBindVertexArray(im.vertexArray);
    im.boundProgram = program.id;
  }
  if (program.flipYValue != flipY) {
    glUniform1f(program.flipY, flipY);
    program.flipYValue = flipY;
  }
  if (program.targetWidth != targetWidth || program.targetHeight != targetHeight) {
    glUniform2f(program.targetSize, targetWidth, targetHeight);
    program.targetWidth = targetWidth;
    program.targetHeight = targetHeight;
  }
  if (state.colorOp >= 0 && state.colorOp <= 2) im.colorOp = state.colorOp;
  if (program.colorOpValue != im.colorOp) {
    glUniform1i(program.colorOp, im.colorOp);
    program.colorOpValue = im.colorOp;
  }
  if (programIndex != 0) {
    const std::array<float, 3> values = {state.effect.params[0], state.effect.params[1], state.effect.params[2]};
    if (program.effectValue != values) {
      glUniform3f(program.effect, values[0], values[1], values[2]);
      program.effectValue = values;
    }
  }

  if (state.alphaBlend) {
    if (state.blendType >= 0 && state.blendType < 8) {
      const auto& factors = kBlendFactors[static_cast<size_t>(state.blendType)];
      if (!im.blendFactorsKnown || im.blendSource != factors[0] || im.blendDestination != factors[1]) {
        glBlendFunc(factors[0], factors[1]);
        im.blendSource = factors[0];
        im.blendDestination = factors[1];
        im.blendFactorsKnown = true;
      }
    } else if (!im.blendFactorsKnown) {
      glBlendFunc(im.blendSource, im.blendDestination);
      im.blendFactorsKnown = true;
    }
    if (im.blendEnabled != 1) {
      glEnable(GL_BLEND);
      im.blendEnabled = 1;
    }
  } else if (im.blendEnabled != 0) {
    glDisable(GL_BLEND);
    im.blendEnabled = 0;
  }

  im.BindTexture(texture != nullptr ? texture->m_texture : im.white.m_texture);
  glBindBuffer(GL_ARRAY_BUFFER, im.vertexBuffer);
  // The buffer's storage is made once and only grows: giving it new storage on every draw costs
  // the driver an allocation (and fresh pages) per draw. Drivers take the vertices when the draw
  // is made or keep the old contents for draws still pending, so rewriting it is safe.
  const size_t bytes = static_cast<size_t>(count) * sizeof(GLVertex);
  if (bytes > im.vertexBytes) {
    size_t size = std::max<size_t>(im.vertexBytes * 2, 64 * 1024);
    while (size < bytes) size *= 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_DRAW);
    im.vertexBytes = size;
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices);
  return true;
}

bool GLDevice::DrawQuads(GLTexture* target, GLTexture* texture, const GLDrawState& state, const GLVertex* vertices,
                         uint32_t quads) {
  if (quads == 0 || quads > 0x3FFFFFFFu / 4) return false;
  if (!PrepareDraw(target, texture, state, vertices, quads * 4)) return false;
  DrawIndexedQuads(quads);
  return true;
}

void GLDevice::DrawIndexedQuads(uint32_t quads) {
  Impl& im = *m_impl;
  if (im.indexQuads < quads) {
    // One index pattern serves every batch: the largest asked for so far, made once.
    uint32_t size = std::max<uint32_t>(im.indexQuads * 2, 1024);
    while (size < quads) size *= 2;
    std::vector<uint32_t> indices(static_cast<size_t>(size) * 6);
    for (uint32_t k = 0; k < size; ++k) {
      const uint32_t b = k * 4;
      uint32_t* out = &indices[static_cast<size_t>(k) * 6];
      out[0] = b;
      out[1] = b + 1;
      out[2] = b + 3;
      out[3] = b;
      out[4] = b + 3;
      out[5] = b + 2;
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    im.indexQuads = size;
  }
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT, nullptr);
  ++m_drawCalls;
}

bool GLDevice::DrawStrip(GLTexture* target, GLTexture* texture, const GLDrawState& state, const GLVertex* vertices,
                         uint32_t count) {
  if (count < 3) return false;
  if (!PrepareDraw(target, texture, state, vertices, count)) return false;
  glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(count));
  ++m_drawCalls;
  return true;
}

bool GLDevice::Present() {
  Impl& im = *m_impl;
  if (!BindTarget(nullptr)) return false;
  int windowWidth = 0, windowHeight = 0;
  SDL_GL_GetDrawableSize(m_state->window, &windowWidth, &windowHeight);
  if (windowWidth > 0 && windowHeight > 0) {
    const bool sameSize = static_cast<int>(im.backBuffer.m_width) == windowWidth &&
                          static_cast<int>(im.backBuffer.m_height) == windowHeight;
    im.BindFramebuffer(0);
    glViewport(0, 0, windowWidth, windowHeight);
    im.viewportWidth = im.viewportHeight = -1;
    glUseProgram(im.presentProgram);
    glBindVertexArray(im.presentArray);
    im.boundProgram = 0xFFFFFFFFu;
    im.BindTexture(im.backBuffer.m_texture);
    const GLint filter = sameSize ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    if (im.blendEnabled != 0) {
      glDisable(GL_BLEND);
      im.blendEnabled = 0;
    }
    glDisable(GL_DEPTH_TEST);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glEnable(GL_DEPTH_TEST);
    SDL_GL_SwapWindow(m_state->window);
  }
  return true;
}

bool GLDevice::PresentQuads(GLTexture* texture, const GLDrawState& state, const GLVertex* vertices, uint32_t quads,
                            uint32_t clearArgb) {
  Impl& im = m_impl->Fresh(*m_state);
  int windowWidth = 0, windowHeight = 0;
  SDL_GL_GetDrawableSize(m_state->window, &windowWidth, &windowHeight);
  uint32_t width, height;
  bool use16;
  GetWantedBackBuffer(&width, &height, &use16);
  // The window shows the back buffer's pixels as they are only when the sizes match (otherwise
  // Present filters them) and the back buffer has the window's depth. A blend that keeps the
  // device's factors cannot be repeated later with the same factors. The window is drawn without
  // the depth test and its depth is not cleared: exact for a single quad over the clear, not for
  // quads that overlap, so any other batch takes the route through the back buffer.
  const bool direct = static_cast<int>(width) == windowWidth && static_cast<int>(height) == windowHeight && !use16 &&
                      vertices != nullptr && quads == 1 &&
                      (texture == nullptr || texture->IsMadeBy(*this)) &&
                      !(state.alphaBlend && (state.blendType < 0 || state.blendType >= 8));
  if (!direct) {
    if (!Clear(nullptr, clearArgb)) return false;
    if (quads > 0) DrawQuads(nullptr, texture, state, vertices, quads);
    return Present();
  }

  // The back buffer would be cleared and drawn over: an older window draw is of no more use.
  im.windowDraw.pending = false;
  im.BindFramebuffer(0);
  glViewport(0, 0, windowWidth, windowHeight);
  im.viewportWidth = im.viewportHeight = -1;
  glClearColor(static_cast<float>((clearArgb >> 16) & 0xFF) / 255.0f,
               static_cast<float>((clearArgb >> 8) & 0xFF) / 255.0f, static_cast<float>(clearArgb & 0xFF) / 255.0f,
               1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The window has no depth buffer of the back buffer's: one image over a cleared window needs
  // no test.
  glDisable(GL_DEPTH_TEST);
  const bool drawn = SetUpDraw(texture, state, vertices, quads * 4, static_cast<float>(width),
                               static_cast<float>(height), -1.0f);
  if (drawn) DrawIndexedQuads(quads);
  glEnable(GL_DEPTH_TEST);
  SDL_GL_SwapWindow(m_state->window);

  Impl::WindowDraw& kept = im.windowDraw;
  kept.pending = true;
  kept.texture = texture;
  kept.state = state;
  // The colour operation in force now, which a later draw may change.
  kept.state.colorOp = im.colorOp;
  kept.vertices.assign(vertices, vertices + (drawn ? static_cast<size_t>(quads) * 4 : 0));
  kept.clearArgb = clearArgb;
  return true;
}

void GLDevice::SetBackBufferKept(bool kept) { m_impl->backBufferKept = kept; }

void GLDevice::ForgetWindowDraw() {
  m_impl->windowDraw.pending = false;
  m_impl->windowDraw.texture = nullptr;
}

void GLDevice::MakeWindowDrawIntoBackBuffer() {
  Impl::WindowDraw& kept = m_impl->windowDraw;
  if (!kept.pending) return;
  kept.pending = false;
  // Draw calls count what the program asked for: this one was counted when it was shown.
  const uint32_t drawCalls = m_drawCalls;
  if (!Clear(nullptr, kept.clearArgb)) return;
  const auto quads = static_cast<uint32_t>(kept.vertices.size() / 4);
  if (quads > 0 && (kept.texture == nullptr || kept.texture->IsMadeBy(*this))) {
    DrawQuads(nullptr, kept.texture, kept.state, kept.vertices.data(), quads);
  }
  m_drawCalls = drawCalls;
}

void GLDevice::TextureChanging(const GLTexture& texture) {
  Impl::WindowDraw& kept = m_impl->windowDraw;
  if (!kept.pending || kept.texture != &texture) return;
  if (m_impl->backBufferKept) {
    MakeWindowDrawIntoBackBuffer();
  } else {
    // Nothing reads the back buffer: like a back buffer after a discarding present, its
    // contents are left undefined.
    kept.pending = false;
  }
}

bool GLDevice::ReadBackBuffer(uint32_t* argb, uint32_t width, uint32_t height) {
  Impl& im = *m_impl;
  if (argb == nullptr || !BindTarget(nullptr)) return false;
  if (im.backBuffer.m_width != width || im.backBuffer.m_height != height) return false;
  const size_t count = static_cast<size_t>(width) * height;
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  if (im.backBuffer.m_format == GLPixelFormat::R5G6B5) {
    // 5 and 6-bit channels come back shifted into the top bits, the low bits zero.
    std::vector<uint16_t> words(count);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                 words.data());
    for (size_t i = 0; i < count; ++i) {
      const uint32_t w = words[i];
      argb[i] = 0xFF000000u | ((w >> 11) & 0x1F) << 19 | ((w >> 5) & 0x3F) << 10 | (w & 0x1F) << 3;
    }
  } else {
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, argb);
    for (size_t i = 0; i < count; ++i) argb[i] |= 0xFF000000u;
  }
  return glGetError() == GL_NO_ERROR;
}

bool GLDevice::WriteBackBuffer(const uint32_t* argb, uint32_t width, uint32_t height) {
  Impl& im = *m_impl;
  if (argb == nullptr || !BindTarget(nullptr)) return false;
  if (im.backBuffer.m_width != width || im.backBuffer.m_height != height) return false;
  const size_t count = static_cast<size_t>(width) * height;
  im.BindTexture(im.backBuffer.m_texture);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (im.backBuffer.m_format == GLPixelFormat::R5G6B5) {
    // The top 5, 6 and 5 bits of red, green and blue.
    std::vector<uint16_t> words(count);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t c = argb[i];
      words[i] = static_cast<uint16_t>(((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGB,
                    GL_UNSIGNED_SHORT_5_6_5, words.data());
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, argb);
  }
  return glGetError() == GL_NO_ERROR;
}

}  // namespace Qor::Platform
