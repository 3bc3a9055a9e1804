// Fonts and glyph bitmaps for the program's own text rendering, in place of GDI's font
// mapper and glyph outlines. Faces come from fontconfig, glyphs from FreeType; the numbers
// follow what GDI reports for TrueType fonts, so that layouts made for Windows come out the
// same:
// - a positive height is the cell height: the em size is height x unitsPerEm / (winAscent +
//   winDescent) from the OS/2 table, the line height equals the requested height; a negative
//   height is the em size itself; 0 asks for the default height (a 16-pixel cell);
// - ascent and descent come from the OS/2 winAscent and winDescent;
// - grey glyphs carry 5, 17 or 65 levels (0 ... 4, 16 or 64), quantised from FreeType's
//   coverage; monochrome glyphs carry one bit per pixel;
// - the horizontal advance of a character is the same whatever format draws it, and the same
//   for measuring and drawing;
// - a weight of 600 or more on a face that has no bold of its own is emboldened (one pixel
//   wider, one pixel more advance); italic on a face without an italic is slanted.
// Underline and strikeout belong to the font description but change no glyph.
//
// Characters are addressed by their code-page-932 glyph code: a single byte as itself, a
// double-byte character as lead x 256 + trail. Codes that name no character draw the code
// page's default character (U+30FB).
//
// Everything here may be used from several threads; realised fonts and glyphs are cached.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Qor::Platform {

// The glyph formats, numbered as GDI's glyph-outline formats.
enum class GlyphFormat : int32_t { Mono = 1, Gray4 = 4, Gray16 = 5, Gray64 = 6 };

// Levels of a format: 2 for Mono, 5, 17 or 65 for the grey ones. An unknown number counts
// as Gray64.
int GlyphLevels(GlyphFormat format);
GlyphFormat GlyphFormatFromNumber(int32_t number);

// A font as a game describes it (GDI's LOGFONT fields that matter).
struct FontRequest {
  std::string face;     // Shift-JIS face name; only its first 31 bytes count
  int32_t height = 0;   // > 0 cell height, < 0 em height, 0 default
  int32_t width = 0;    // average character width in pixels; 0 keeps the face's proportions
  int32_t weight = 400; // 100 ... 900
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
};

// GDI's TEXTMETRIC values of a realised font, in pixels.
struct TextMetric {
  int32_t height = 0;  // line height: ascent + descent
  int32_t ascent = 0;  // baseline offset from the top of a line
  int32_t descent = 0;
  int32_t internalLeading = 0;
  int32_t externalLeading = 0;
  int32_t aveCharWidth = 0;
  int32_t maxCharWidth = 0;
  int32_t weight = 0;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
};

// GDI's GLYPHMETRICS of one glyph.
struct GlyphMetric {
  uint32_t blackBoxX = 0;  // bitmap width and height (0 for an empty glyph)
  uint32_t blackBoxY = 0;
  int32_t originX = 0;     // left of the bitmap relative to the pen
  int32_t originY = 0;     // top of the bitmap above the baseline
  int32_t cellIncX = 0;    // horizontal advance
  int32_t cellIncY = 0;
};

// One rendered glyph in GDI's buffer layout: rows top first, each padded to 4 bytes. Mono:
// one bit per pixel, the most significant bit first. Grey: one byte per pixel, 0 ... levels - 1.
struct Glyph {
  GlyphMetric metric;
  uint32_t pitch = 0;
  std::vector<uint8_t> bits;
};

// The face a request resolved to (UTF-8 texts).
struct FaceChoice {
  std::string file;
  int32_t index = 0;
  std::string family;
  bool hasBold = false;    // the file itself is a bold face
  bool hasItalic = false;  // the file itself is an italic face
};

// A realised font: one face at one size. Shared; immutable apart from its caches.
class CFontInstance {
public:
  // Resolves the face and realises the font. Null only when the system has no usable font.
  static std::shared_ptr<CFontInstance> Create(const FontRequest& request);

  virtual ~CFontInstance();

  const TextMetric& GetTextMetric() const { return m_metric; }
  const FaceChoice& GetFace() const { return m_face; }
  const FontRequest& GetRequest() const { return m_request; }
  // Pixels per em, vertically and horizontally.
  int32_t GetPixelsPerEm() const { return m_ppemY; }

  // The horizontal advance of a character (the glyph's cell increment in every format).
  int32_t GetAdvance(uint32_t code);
  // The glyph in a format. Never null: a glyph FreeType cannot load is empty and keeps the
  // advance.
  std::shared_ptr<const Glyph> GetGlyph(uint32_t code, GlyphFormat format);

  struct Impl;

private:
  CFontInstance() = default;
  std::unique_ptr<Impl> m_impl;
  FontRequest m_request;
  FaceChoice m_face;
  TextMetric m_metric;
  int32_t m_ppemY = 0;
};

// Resolves a Shift-JIS face name as the font mapper would: a family of that name installed
// on the system that covers Japanese; else the equivalent of a well-known Windows Japanese
// face ("ＭＳ ゴシック" IPAGothic, "ＭＳ Ｐゴシック" IPAPGothic, "ＭＳ 明朝" IPAMincho,
// "ＭＳ Ｐ明朝" IPAPMincho); else a Japanese gothic. An empty file means no font at all.
FaceChoice ResolveFace(const std::string& sjisFace, int32_t weight = 400, bool italic = false);

// The Unicode character of a code-page-932 glyph code (U+30FB for codes that name none).
uint32_t Cp932CodeToUnicode(uint32_t code);

// Glyph cache figures since the last reset (for benchmarks and diagnostics).
struct GlyphCacheStats {
  uint64_t hits = 0;
  uint64_t misses = 0;
};
GlyphCacheStats GetGlyphCacheStats();

// Forgets every cached face choice and realised font that nobody holds (tests, low memory).
void TrimFontCaches();

}  // namespace Qor::Platform
