// The floor of the frame benchmark: a plain SDL2 + OpenGL 3.3 program, built on nothing of the
// program's own code, doing a map's idle frame at 60 frames a second: QUADS textured quads of
// SIDE pixels, laid out as a map draws them (opaque ground chips row by row over the whole
// picture, then the rest, objects and characters with clear texels, scattered above them), their
// vertices computed on the CPU every frame and drawn with alpha blending and a depth test into a
// 640 x 480 back buffer, which is then drawn scaled into the window and presented.
// Usage: bench_frame_floor QUADS SIDE WIDTH HEIGHT READY_FILE. It writes READY_FILE after its
// first frame and ends (exit code 0) on SIGTERM.
#include <SDL.h>
#include <epoxy/gl.h>
#include <malloc.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench/PlainGL.h"

namespace {

const char* const kSpriteVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aTexCoord;
out vec4 vColor;
out vec2 vTexCoord;
void main() {
  gl_Position = vec4(aPosition.x / 320.0 - 1.0, 1.0 - aPosition.y / 240.0, aPosition.z * 2.0 - 1.0, 1.0);
  vColor = aColor;
  vTexCoord = aTexCoord;
}
)";

const char* const kSpriteFragment = R"(#version 330 core
in vec4 vColor;
in vec2 vTexCoord;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  vec4 color = texture(uTexture, vTexCoord) * vColor;
  if (color.a < 8.0 / 255.0) discard;
  fragColor = color;
}
)";

// The whole window, sampling the back buffer.
const char* const kPresentVertex = R"(#version 330 core
out vec2 vTexCoord;
void main() {
  vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
  vTexCoord = corner;
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kPresentFragment = R"(#version 330 core
in vec2 vTexCoord;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vTexCoord); }
)";

struct Vertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};

// The chip texture: its top half opaque ground chips, its bottom half object and character chips
// with clear texels about them.
constexpr int kTextureSide = 256;

std::vector<uint32_t> MakeTexels() {
  std::vector<uint32_t> texels(kTextureSide * kTextureSide);
  for (uint32_t y = 0; y < kTextureSide; ++y) {
    for (uint32_t x = 0; x < kTextureSide; ++x) {
      const bool clear = y >= kTextureSide / 2 && ((x % 32) < 6 || (x % 32) > 25 || (y % 32) < 4);
      const uint32_t alpha = clear ? 0u : 0xFF000000u;
      texels[y * kTextureSide + x] = alpha | (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x * y) & 0xFF);
    }
  }
  return texels;
}

// The frame's vertices, four a quad (in the order the index buffer draws them): the ground first,
// deepest, one chip per SIDE x SIDE cell of the picture, then the other quads at fixed
// pseudo-random places above it.
std::vector<Vertex> MakeQuads(uint32_t count, int side) {
  std::vector<Vertex> vertices;
  const int columns = (640 + side - 1) / side;
  const int rows = (480 + side - 1) / side;
  const float chip = static_cast<float>(side) / kTextureSide;
  const int chipsPerRow = kTextureSide / side;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (uint32_t k = 0; k < count; ++k) {
    const bool ground = k < static_cast<uint32_t>(columns * rows);
    const int at = static_cast<int>(k);
    const auto x = static_cast<float>(ground ? at % columns * side : static_cast<int>(next() % (640u - side)));
    const auto y = static_cast<float>(ground ? at / columns * side : static_cast<int>(next() % (480u - side)));
    const float z = ground ? 0.9f : 0.5f - static_cast<float>(k % 64) / 256.0f;
    const int cell = static_cast<int>(next() % static_cast<uint32_t>(chipsPerRow * chipsPerRow / 2));
    const float u = static_cast<float>(cell % chipsPerRow) * chip;
    const float v = static_cast<float>(cell / chipsPerRow) * chip + (ground ? 0.0f : 0.5f);
    const float s = static_cast<float>(side);
    for (const auto& [dx, dy] : {std::pair {0.0f, 0.0f}, {s, 0.0f}, {0.0f, s}, {s, s}}) {
      vertices.push_back(Vertex {x + dx, y + dy, z, 0xFFFFFFFFu, u + dx / kTextureSide, v + dy / kTextureSide});
    }
  }
  return vertices;
}

volatile std::sig_atomic_t g_stop = 0;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s QUADS SIDE WIDTH HEIGHT READY_FILE\n", argv[0]);
    return 2;
  }
  const auto count = static_cast<uint32_t>(std::atoi(argv[1]));
  const int side = std::atoi(argv[2]);
  const int width = std::atoi(argv[3]);
  const int height = std::atoi(argv[4]);
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  // The allocator thresholds the program sets before its first frame, so that the software
  // rasteriser's per-frame memory stays in the heap here too: the two then differ by the
  // frame's work, not by the allocator's handling of the driver's memory.
  if (mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024) == 1) mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);

  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                        SDL_WINDOW_OPENGL);
  if (window == nullptr) return 1;
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) return 1;
  SDL_GL_SetSwapInterval(1);

  const GLuint sprites = BenchGL::LinkProgram(kSpriteVertex, kSpriteFragment);
  const GLuint present = BenchGL::LinkProgram(kPresentVertex, kPresentFragment);
  if (sprites == 0 || present == 0) return 1;

  GLuint vao = 0, vbo = 0, presentVao = 0;
  glGenVertexArrays(1, &presentVao);
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * 4 * sizeof(Vertex)), nullptr, GL_STREAM_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(12));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(16));
  BenchGL::MakeQuadIndices(count);
  const GLuint texture = BenchGL::MakeTexture(MakeTexels(), kTextureSide);
  const BenchGL::BackBuffer back = BenchGL::MakeBackBuffer();
  if (back.fbo == 0) return 1;
  glBindTexture(GL_TEXTURE_2D, back.color);
  const GLint filter = width == 640 && height == 480 ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glDepthFunc(GL_LEQUAL);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  const std::vector<Vertex> layout = MakeQuads(count, side);
  std::vector<Vertex> vertices(layout.size());
  auto frame = [&] {
    // The vertices, which a game computes again every frame.
    for (size_t i = 0; i < layout.size(); ++i) {
      const Vertex& from = layout[i];
      vertices[i] = Vertex {from.x, from.y, from.z, from.color, from.u, from.v};
    }
    glBindFramebuffer(GL_FRAMEBUFFER, back.fbo);
    glViewport(0, 0, 640, 480);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(sprites);
    glBindVertexArray(vao);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_INT, nullptr);
    // The back buffer into the window, then the present.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(present);
    glBindVertexArray(presentVao);
    glBindTexture(GL_TEXTURE_2D, back.color);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    SDL_GL_SwapWindow(window);
  };

  frame();
  if (FILE* ready = std::fopen(argv[5], "w")) std::fclose(ready);
  const auto period = std::chrono::nanoseconds(1000000000 / 60);
  auto next = std::chrono::steady_clock::now() + period;
  while (g_stop == 0) {
    SDL_PumpEvents();
    frame();
    std::this_thread::sleep_until(next);
    next += period;
  }
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
