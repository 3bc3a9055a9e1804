// Raw OpenGL 3.3 pieces the floor programs share (each on the context current when called): a
// linked program, the element buffer of quads' triangles, a texture of 32-bit texels and the
// 640 x 480 back buffer a frame is drawn into.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

namespace BenchGL {

// The program of two shader sources; 0 when it does not link.
inline GLuint LinkProgram(const char* vertex, const char* fragment) {
  GLuint program = glCreateProgram();
  for (const auto& [kind, source] : {std::pair {GL_VERTEX_SHADER, vertex}, std::pair {GL_FRAGMENT_SHADER, fragment}}) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
  }
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  return linked != 0 ? program : 0;
}

// An element buffer, left bound, of the two triangles (0 1 3, 0 3 2) of each of count quads of
// four vertices.
inline GLuint MakeQuadIndices(uint32_t count) {
  std::vector<uint32_t> indices;
  indices.reserve(size_t {count} * 6);
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t b = k * 4;
    indices.insert(indices.end(), {b, b + 1, b + 3, b, b + 3, b + 2});
  }
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
  return buffer;
}

// A square texture of ARGB words (B, G, R, A in memory), sampled nearest and repeated; left bound.
inline GLuint MakeTexture(const std::vector<uint32_t>& texels, GLsizei side) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return texture;
}

// The back buffer: an opaque 640 x 480 picture with a 16-bit depth buffer, its framebuffer left
// bound; fbo 0 when it is not complete.
struct BackBuffer {
  GLuint color = 0;
  GLuint depth = 0;
  GLuint fbo = 0;
};

inline BackBuffer MakeBackBuffer() {
  BackBuffer buffer;
  glGenTextures(1, &buffer.color);
  glBindTexture(GL_TEXTURE_2D, buffer.color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 640, 480, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  glGenRenderbuffers(1, &buffer.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, buffer.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, 640, 480);
  glGenFramebuffers(1, &buffer.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, buffer.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, buffer.color, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffer.depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) buffer.fbo = 0;
  return buffer;
}

}  // namespace BenchGL
