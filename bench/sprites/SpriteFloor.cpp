// The floor for the sprite benchmarks: the same quads drawn with raw OpenGL 3.3 and the same
// states as the drawing module (pre-transformed vertices, nearest sampling, 16-bit depth with
// LEQUAL, the alpha test at 8, alpha blending, a 640 x 480 back buffer copied to the window),
// every quad's vertices computed on the CPU and uploaded in one buffer, one draw call per
// colour operation (two with the flash overlay, the quads split as the sprite batch splits them),
// the vertices written into one buffer whose storage is made once. Each frame ends as the
// module's does: the back buffer drawn into the window by the same full-window quad and program
// as the module's present, and the window swapped (and, with the third argument, a finish: every
// pixel drawn before the time stops). The context is made by the drawing device's own GLDevice,
// so both programs run with the heap settings it makes for the driver's per-frame memory.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/PlainGL.h"
#include "bench/sprites/SpriteQuads.h"
#include "platform/gl/GLDevice.h"
#include "platform/window/Window.h"

namespace {

const char* const kVertex = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aTexCoord;
uniform vec2 uTargetSize;
out vec4 vColor;
out vec2 vTexCoord;
void main() {
  float w = 1.0 / aPosition.w;
  vec2 ndc = (aPosition.xy + 0.5) / uTargetSize * 2.0 - 1.0;
  gl_Position = vec4(ndc * w, (2.0 * aPosition.z - 1.0) * w, w);
  vColor = aColor;
  vTexCoord = aTexCoord;
}
)";

const char* const kFragment = R"(#version 330 core
in vec4 vColor;
in vec2 vTexCoord;
uniform sampler2D uTexture;
uniform int uColorOp;
out vec4 fragColor;
void main() {
  vec4 t = texture(uTexture, vTexCoord);
  vec3 rgb = uColorOp == 2 ? vColor.rgb : t.rgb * vColor.rgb;
  float a = t.a * vColor.a;
  if (a < 7.5 / 255.0) discard;
  fragColor = vec4(rgb, a);
}
)";

struct Vertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

struct Floor {
  std::unique_ptr<Qor::Platform::NativeWindow> window;
  size_t vertexBytes = 0;
  std::shared_ptr<Qor::Platform::GLDevice> device;
  std::optional<Qor::Platform::GLDevice::Use> use;
  GLuint program = 0, colorOp = 0, vao = 0, vbo = 0, ibo = 0, texture = 0, fbo = 0, color = 0, depth = 0;
  GLuint presentProgram = 0, presentVao = 0;
  bool ok = false;

  Floor() {
    if (!Qor::Platform::StartVideo()) return;
    window = Qor::Platform::NativeWindow::Create(Qor::Platform::NativeWindow::Params {});
    if (!window) return;
    std::string error;
    device = Qor::Platform::GLDevice::Create(window->GetHandle(), &error);
    if (!device) return;
    use.emplace(device->Enter(true));
    if (!*use) return;

    program = BenchGL::LinkProgram(kVertex, kFragment);
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "uTargetSize"), 640.0f, 480.0f);
    glUniform1i(glGetUniformLocation(program, "uTexture"), 0);
    colorOp = static_cast<GLuint>(glGetUniformLocation(program, "uColorOp"));

    presentProgram =
        BenchGL::LinkProgram(Qor::Platform::kGLPresentVertexSource, Qor::Platform::kGLPresentFragmentSource);
    glUseProgram(presentProgram);
    glUniform1i(glGetUniformLocation(presentProgram, "uTexture"), 0);
    glGenVertexArrays(1, &presentVao);
    glUseProgram(program);

    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(16));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(20));
    ibo = BenchGL::MakeQuadIndices(32768);
    texture = BenchGL::MakeTexture(SpriteBench::MakeTexels(), SpriteBench::kTextureSide);
    const BenchGL::BackBuffer back = BenchGL::MakeBackBuffer();
    color = back.color;
    depth = back.depth;
    fbo = back.fbo;
    glBindTexture(GL_TEXTURE_2D, texture);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    ok = program != 0 && presentProgram != 0 && fbo != 0;
  }
};

Floor& GetFloor() {
  static Floor floor;
  return floor;
}

// The vertices of flat quads as the module computes them (corners shifted by half a pixel,
// depth into 0.4..0.5, texel coordinates over the texture size).
void Transform(const std::vector<Qor::SpriteQuad>& quads, std::vector<Vertex>& out) {
  out.resize(quads.size() * 4);
  const float inverse = 1.0f / SpriteBench::kTextureSide;
  Vertex* v = out.data();
  for (const Qor::SpriteQuad& q : quads) {
    for (int i = 0; i < 4; ++i, ++v) {
      v->x = static_cast<float>(q.x[i]) - 0.5f;
      v->y = static_cast<float>(q.y[i]) - 0.5f;
      v->z = 0.4f + 0.1f * static_cast<float>(q.z[i] + 0x1999u) / 65535.0f;
      v->rhw = q.w[i];
      v->color = q.color[i];
      v->u = static_cast<float>(q.u[i]) * inverse;
      v->v = static_cast<float>(q.v[i]) * inverse;
    }
  }
}

void Draw(const std::vector<Vertex>& vertices, GLint op) {
  Floor& floor = GetFloor();
  glUniform1i(floor.colorOp, op);
  const size_t bytes = vertices.size() * sizeof(Vertex);
  if (bytes > floor.vertexBytes) {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
    floor.vertexBytes = bytes;
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(vertices.size() / 4 * 6), GL_UNSIGNED_INT, nullptr);
}

// One frame of the floor: the quads (and their flash copies) drawn into the back buffer, which is
// then drawn into the window, turned upside down, as the module's Present does, and swapped.
class FloorFrame {
public:
  FloorFrame(std::vector<Qor::SpriteQuad> quads, bool flash) {
    if (flash) {
      SpriteBench::SplitFlash(quads, 128, m_quads, m_flashes);
    } else {
      m_quads = std::move(quads);
    }
    GetFloor().window->GetClientSize(m_width, m_height);
  }
  void Draw(bool finish) {
    Floor& floor = GetFloor();
    // The sprite states, which the present changed.
    glUseProgram(floor.program);
    glBindVertexArray(floor.vao);
    glBindTexture(GL_TEXTURE_2D, floor.texture);
    glEnable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, floor.fbo);
    glViewport(0, 0, 640, 480);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Transform(m_quads, m_vertices);
    ::Draw(m_vertices, 0);
    if (!m_flashes.empty()) {
      Transform(m_flashes, m_flashVertices);
      ::Draw(m_flashVertices, 2);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, m_width, m_height);
    glUseProgram(floor.presentProgram);
    glBindVertexArray(floor.presentVao);
    glBindTexture(GL_TEXTURE_2D, floor.color);
    const GLint filter = m_width == 640 && m_height == 480 ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glEnable(GL_DEPTH_TEST);
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(floor.window->GetHandle()));
    if (finish) glFinish();
  }

private:
  std::vector<Qor::SpriteQuad> m_quads;
  std::vector<Qor::SpriteQuad> m_flashes;
  std::vector<Vertex> m_vertices;
  std::vector<Vertex> m_flashVertices;
  int m_width = 0;
  int m_height = 0;
};

void BM_SpriteFloor(benchmark::State& state) {
  if (!GetFloor().ok) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  const auto count = static_cast<uint32_t>(state.range(0));
  const bool finish = state.range(2) != 0;
  FloorFrame frame(SpriteBench::MakeQuads(count), state.range(1) != 0);
  // One frame first: the buffers reach their size outside the time.
  frame.Draw(finish);
  const long faults = SpriteBench::MinorFaults();
  for (auto _ : state) frame.Draw(finish);
  state.counters["faults/frame"] =
      benchmark::Counter(static_cast<double>(SpriteBench::MinorFaults() - faults), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SpriteFloor)->ArgsProduct(SpriteBench::kLoads)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
