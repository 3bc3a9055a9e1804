/*
 * Turns a font request (face name, height, width, weight, italic and lines) into a FreeType face
 * at a pixel size, and draws that face's glyphs as one-bit or grey bitmaps. Shift-JIS codes are
 * converted to Unicode before any glyph is looked up. Create clamps the request and resolves it to
 * a font file through the shared font library. It then asks the library for an instance under a
 * key holding everything that shapes it, and computes Windows-style metrics only when none is
 * cached. Each instance's Impl owns its face and a mutex, so GetGlyph and GetAdvance on one font
 * take turns. Bold and italic that the chosen file lacks are simulated by widening and shearing
 * outlines.
 */
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "platform/fonts/FontLibrary.h"
#include "platform/fonts/Fonts.h"
#include "platform/text/Cp932.h"

namespace Qor::Platform {
namespace {

// The largest cell or em height a font is realised at; larger requests are clamped (a glyph
// bitmap grows with the square of it).
constexpr int32_t kMaxFontHeight = 2048;
// The cell height of a request for height 0.
constexpr int32_t kDefaultCellHeight = 16;
// Cached glyphs per font before its cache starts again.
constexpr size_t kMaxCachedGlyphs = 8192;
// The code page's default character, drawn for codes that name none.
constexpr uint32_t kDefaultChar = 0x30FB;

// Process-wide counts over every font, bumped with relaxed ordering, so GetGlyphCacheStats reads
// two values that need not be in step with each other.
std::atomic<uint64_t> g_hits{0};
std::atomic<uint64_t> g_misses{0};

// Divides with halves rounded away from zero, and gives 0 when den is not positive: RoundDiv(7, 2)
// is (14 + 2) / 4 = 4, and RoundDiv(-7, 2) is -4.
int32_t RoundDiv(int64_t num, int64_t den) {
  if (den <= 0) return 0;
  return static_cast<int32_t>(num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den)));
}

// One decoded character of a UTF-8 text, or 0 when the text is not exactly one character.
uint32_t SingleCodePoint(const std::string& s) {
  if (s.empty()) return 0;
  const auto c = static_cast<uint8_t>(s[0]);
  // The length comes from the lead byte alone, and a continuation byte or a byte above 0xF7 gives
  // 0. The text must be exactly that long, so a lone three-byte character decodes but two
  // characters give 0.
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || len != s.size()) return 0;
  uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[k]) & 0x3F);
  return cp;
}

// A code below 0x100 is one Shift-JIS byte, and a code up to 0xFFFF is a double-byte character
// with its lead byte in the high byte. Anything Cp932ToUtf8 does not turn into exactly one
// character, or turns into U+FFFD, becomes kDefaultChar.
uint32_t ConvertCode(uint32_t code) {
  if (code < 0x80) return code;
  if (code < 0x100) {
    // For example, 0xA1 gives U+FF61 and 0xDF gives U+FF9F.
    if (code >= 0xA1 && code <= 0xDF) return 0xFF61 + (code - 0xA1);  // half-width katakana
    // A lead byte alone is half a character, so it is never converted.
    if (IsCp932LeadByte(static_cast<uint8_t>(code))) return kDefaultChar;
    std::string one(1, static_cast<char>(code));
    uint32_t cp = SingleCodePoint(Cp932ToUtf8(one));
    return cp == 0 || cp == 0xFFFD ? kDefaultChar : cp;
  }
  if (code > 0xFFFF) return kDefaultChar;
  const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  uint32_t cp = SingleCodePoint(Cp932ToUtf8(std::string(bytes, 2)));
  return cp == 0 || cp == 0xFFFD ? kDefaultChar : cp;
}

}  // namespace

// Racing threads may both convert one code, but they store the same value, so relaxed loads and
// stores are enough. Only code 0 converts to 0, which is stored as 0xFFFFFFFF because 0 marks an
// entry not yet converted.
uint32_t Cp932CodeToUnicode(uint32_t code) {
  if (code > 0xFFFF) return kDefaultChar;
  // A pure function of 65,536 codes: remembered once converted (0 = not yet known).
  static std::array<std::atomic<uint32_t>, 0x10000> table{};
  uint32_t known = table[code].load(std::memory_order_relaxed);
  if (known != 0) return known == 0xFFFFFFFFu ? 0 : known;
  uint32_t cp = ConvertCode(code);
  table[code].store(cp == 0 ? 0xFFFFFFFFu : cp, std::memory_order_relaxed);
  return cp;
}

// The number of values a pixel can take, zero included. Render scales coverage to 0..levels-1, so
// a Gray4 pixel runs from 0 to 4. Any other format counts as 65.
int GlyphLevels(GlyphFormat format) {
  switch (format) {
    case GlyphFormat::Mono: return 2;
    case GlyphFormat::Gray4: return 5;
    case GlyphFormat::Gray16: return 17;
    default: return 65;
  }
}

// Numbers other than 1, 4 and 5 fall to Gray64, as GetGlyph does with a format's own value.
GlyphFormat GlyphFormatFromNumber(int32_t number) {
  switch (number) {
    case 1: return GlyphFormat::Mono;
    case 4: return GlyphFormat::Gray4;
    case 5: return GlyphFormat::Gray16;
    default: return GlyphFormat::Gray64;
  }
}

GlyphCacheStats GetGlyphCacheStats() { return {g_hits.load(), g_misses.load()}; }

void TrimFontCaches() { FontDetail::CFontLibrary::Get().Trim(); }

FaceChoice ResolveFace(const std::string& sjisFace, int32_t weight, bool italic) {
  return FontDetail::CFontLibrary::Get().Resolve(sjisFace, weight, italic);
}

struct CFontInstance::Impl {
  // The library that opened the face; it closes it, however late the font goes.
  std::shared_ptr<FontDetail::CFontLibrary> library;
  FT_Face face = nullptr;
  // Guards the face and both caches. Render and AdvanceLocked expect the caller to hold it.
  std::mutex mutex;
  int32_t ppemX = 0;
  bool emboldenX = false;
  bool slant = false;
  std::unordered_map<uint32_t, std::shared_ptr<const Glyph>> glyphs;  // code | format << 16
  // Keyed by code alone, because every format uses the grey-hinted advance. This map is not
  // emptied when the glyph cache starts again.
  std::unordered_map<uint32_t, int32_t> advances;

  // Closing through the library puts the close under the library's mutex, in turn with every other
  // face opened or closed on the shared FreeType library.
  ~Impl() { library->CloseFace(face); }

  FT_UInt GlyphIndex(uint32_t code) {
    FT_UInt index = FT_Get_Char_Index(face, Cp932CodeToUnicode(code));
    // A code the face lacks draws the default character's glyph. If that is missing too, the index
    // stays 0, the face's missing-glyph shape.
    if (index == 0) index = FT_Get_Char_Index(face, kDefaultChar);
    return index;
  }

  // Loads the outline hinted for a render mode, with the simulated styles applied.
  bool LoadOutline(uint32_t code, bool mono) {
    // NO_BITMAP loads outlines even where the face has embedded bitmaps, so the simulated styles
    // below can apply. Mono hinting targets one-bit rendering.
    const FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(face, GlyphIndex(code), flags) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    // A glyph that is not an outline is drawn as loaded, without simulated bold or slant.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return true;
    if (emboldenX) {
      // One pixel wider, growing to the right as a smeared bold does.
      FT_Outline_EmboldenXY(&slot->outline, 64, 0);
      FT_Outline_Translate(&slot->outline, 32, 0);
    }
    if (slant) {
      // A 16.16 fixed-point matrix that is the identity except for the term adding a fraction of y
      // to x. Points therefore move right in proportion to their height above the baseline.
      FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
      FT_Outline_Transform(&slot->outline, &shear);
    }
    return true;
  }

  // The advance from the grey hinting, whatever format draws the glyph (caller holds mutex).
  int32_t AdvanceLocked(uint32_t code) {
    if (auto it = advances.find(code); it != advances.end()) return it->second;
    int32_t advance = 0;
    if (FT_Load_Glyph(face, GlyphIndex(code), FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) == 0)
      advance = static_cast<int32_t>((face->glyph->advance.x + 32) >> 6);
    if (emboldenX) advance += 1;
    advances.emplace(code, advance);
    return advance;
  }

  // Always returns a glyph carrying the advance. A failed load or render, or an empty bitmap such
  // as a space, leaves the black box and bits empty.
  std::shared_ptr<const Glyph> Render(uint32_t code, GlyphFormat format) {
    auto glyph = std::make_shared<Glyph>();
    glyph->metric.cellIncX = AdvanceLocked(code);
    const bool mono = format == GlyphFormat::Mono;
    if (!LoadOutline(code, mono)) return glyph;
    FT_GlyphSlot slot = face->glyph;
    if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return glyph;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.width == 0 || bm.rows == 0 || !bm.buffer) return glyph;
    const uint32_t w = bm.width;
    const uint32_t h = bm.rows;
    glyph->metric.blackBoxX = w;
    glyph->metric.blackBoxY = h;
    // The bitmap's top-left corner relative to the pen position, with y measured upward from the
    // baseline.
    glyph->metric.originX = slot->bitmap_left;
    glyph->metric.originY = slot->bitmap_top;
    const int srcPitch = bm.pitch;
    // A negative pitch means FreeType stored the rows bottom-up, so row y is counted back from the
    // end of the buffer.
    const auto row = [&](uint32_t y) {
      return srcPitch >= 0 ? bm.buffer + static_cast<size_t>(y) * srcPitch
                           : bm.buffer + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(-srcPitch);
    };
    if (mono) {
      // One bit per pixel, with rows padded to whole 32-bit words: w = 20 copies 3 bytes into a
      // pitch of 4, and w = 33 gets a pitch of 8.
      glyph->pitch = ((w + 31) / 32) * 4;
      glyph->bits.assign(static_cast<size_t>(glyph->pitch) * h, 0);
      for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* src = row(y);
        std::copy(src, src + (w + 7) / 8, glyph->bits.begin() + static_cast<size_t>(y) * glyph->pitch);
      }
      // Clear the padding bits of the last byte of each row.
      if (w % 8 != 0) {
        // Pixels run from the high bit down, so w = 20 gives mask 0xF0 on byte 2 of each row.
        const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - w % 8));
        for (uint32_t y = 0; y < h; ++y) glyph->bits[static_cast<size_t>(y) * glyph->pitch + (w - 1) / 8] &= mask;
      }
    } else {
      const uint32_t top = static_cast<uint32_t>(GlyphLevels(format) - 1);
      // One byte per pixel, with the pitch rounded up to a multiple of 4, so w = 13 gives 16.
      glyph->pitch = (w + 3) & ~3u;
      glyph->bits.assign(static_cast<size_t>(glyph->pitch) * h, 0);
      for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* src = row(y);
        uint8_t* dst = glyph->bits.data() + static_cast<size_t>(y) * glyph->pitch;
        for (uint32_t x = 0; x < w; ++x) {
          uint32_t coverage = bm.pixel_mode == FT_PIXEL_MODE_GRAY ? src[x] : 0;
          // Scales 0..255 to 0..top with rounding: for Gray4 (top 4), coverage 128 gives (512 +
          // 127) / 255 = 2. Bitmaps not in 8-bit grey stay blank.
          dst[x] = static_cast<uint8_t>((coverage * top + 127) / 255);
        }
      }
    }
    return glyph;
  }
};

CFontInstance::~CFontInstance() = default;

std::shared_ptr<CFontInstance> CFontInstance::Create(const FontRequest& request) {
  FontRequest req = request;
  // Both sizes are capped at kMaxFontHeight either way. A negative width counts as its magnitude,
  // while the height keeps its sign because the sign chooses cell or em height below.
  req.height = std::clamp(req.height, -kMaxFontHeight, kMaxFontHeight);
  req.width = std::clamp(req.width, -kMaxFontHeight, kMaxFontHeight);
  if (req.width < 0) req.width = -req.width;
  FaceChoice face = ResolveFace(req.face, req.weight, req.italic);
  if (face.file.empty()) return nullptr;

  // Styles are simulated only when the request asks for them and the resolved face does not have
  // them.
  const bool embolden = req.weight >= 600 && !face.hasBold;
  const bool slant = req.italic && !face.hasItalic;
  // Everything that changes the built font or its metrics goes into the key, joined by \x01, so
  // two requests share an instance only when they would build the same one.
  std::string key = face.file + '\x01' + std::to_string(face.index) + '\x01' + std::to_string(req.height) + '\x01' +
                    std::to_string(req.width) + '\x01' + (embolden ? 'b' : 'r') + (slant ? 'i' : 'n') +
                    std::to_string(req.weight) + (req.italic ? 'I' : '-') + (req.underline ? 'U' : '-') +
                    (req.strikeout ? 'S' : '-');

  // Share, not Get: the instance keeps this pointer, so the library outlives every font still
  // held.
  std::shared_ptr<FontDetail::CFontLibrary> library = FontDetail::CFontLibrary::Share();
  // Runs only on a cache miss. Two threads missing the same key may both build an instance, and
  // FindOrMake returns the one stored first.
  return library->FindOrMake(key, [&]() -> std::shared_ptr<CFontInstance> {
    FT_Face ft = library->OpenFace(face);
    if (!ft) return nullptr;
    std::shared_ptr<CFontInstance> font(new CFontInstance());
    font->m_impl = std::make_unique<Impl>();
    Impl& impl = *font->m_impl;
    impl.library = library;
    impl.face = ft;
    impl.emboldenX = embolden;
    impl.slant = slant;
    font->m_request = req;
    font->m_face = face;

    const int64_t upem = ft->units_per_EM > 0 ? ft->units_per_EM : 2048;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
    // Windows ascent and descent come from the OS/2 table, or from FreeType's ascender and
    // descender when the table is absent. A total of zero or less splits the em 4/5 above the
    // baseline.
    int64_t winA = os2 ? os2->usWinAscent : ft->ascender;
    int64_t winD = os2 ? os2->usWinDescent : -ft->descender;
    if (winA + winD <= 0) {
      winA = upem * 4 / 5;
      winD = upem - winA;
    }
    TextMetric& m = font->m_metric;
    int32_t height = req.height == 0 ? kDefaultCellHeight : req.height;
    int32_t ppem;
    // A positive height is the whole cell. With upem 2048, winA 1800, winD 500 and height 16, ppem
    // is RoundDiv(32768, 2300) = 14, ascent is RoundDiv(28800, 2300) = 13, and descent is 3.
    if (height > 0) {
      ppem = std::max(1, RoundDiv(static_cast<int64_t>(height) * upem, winA + winD));
      m.height = height;
      m.ascent = RoundDiv(winA * height, winA + winD);
      m.descent = height - m.ascent;
    } else {
      // A negative height is the em size. With the same face, -16 gives ppem 16, ascent
      // RoundDiv(28800, 2048) = 14, descent RoundDiv(8000, 2048) = 4, and a height of 18.
      ppem = -height;
      m.ascent = RoundDiv(winA * ppem, upem);
      m.descent = RoundDiv(winD * ppem, upem);
      m.height = m.ascent + m.descent;
    }
    const int64_t avgUnits = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2;
    int32_t ppemX = ppem;
    // A requested width sets the horizontal em from the average character width: width 8 with
    // xAvgCharWidth 1024 on a 2048-unit em gives ppemX 16. Glyphs are squeezed or stretched to
    // suit.
    if (req.width > 0) ppemX = std::clamp(RoundDiv(static_cast<int64_t>(req.width) * upem, avgUnits), 1, kMaxFontHeight);
    impl.ppemX = ppemX;
    font->m_ppemY = ppem;
    // At 72 dpi a point is a pixel, and the 26.6 sizes are whole pixels times 64.
    if (FT_Set_Char_Size(ft, static_cast<FT_F26Dot6>(ppemX) * 64, static_cast<FT_F26Dot6>(ppem) * 64, 72, 72) != 0) {
      // A face with fixed sizes only: take it as it comes.
      if (ft->num_fixed_sizes > 0) FT_Select_Size(ft, 0);
    }
    // The cell height beyond the em, for example 16 - 14 = 2.
    m.internalLeading = m.height - ppem;
    if (hhea) {
      const int64_t hheaHeight = static_cast<int64_t>(hhea->Ascender) - hhea->Descender + hhea->Line_Gap;
      // The hhea line height beyond the Windows height, scaled to pixels and never negative.
      m.externalLeading = std::max(0, RoundDiv((hheaHeight - winA - winD) * ppem, upem));
    }
    m.aveCharWidth = req.width > 0 ? req.width : RoundDiv(avgUnits * ppemX, upem);
    m.maxCharWidth = RoundDiv(static_cast<int64_t>(ft->max_advance_width) * ppemX, upem) + (embolden ? 1 : 0);
    m.weight = req.weight;
    m.italic = req.italic;
    m.underline = req.underline;
    m.strikeout = req.strikeout;
    return font;
  });
}

int32_t CFontInstance::GetAdvance(uint32_t code) {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->AdvanceLocked(code);
}

std::shared_ptr<const Glyph> CFontInstance::GetGlyph(uint32_t code, GlyphFormat format) {
  // Only 16-bit codes are drawn: higher bits are dropped, so 0x18140 draws as 0x8140.
  code &= 0xFFFF;
  const int32_t number = static_cast<int32_t>(format);
  if (number != 1 && number != 4 && number != 5) format = GlyphFormat::Gray64;
  const uint32_t key = code | (static_cast<uint32_t>(format) << 16);
  std::lock_guard lock(m_impl->mutex);
  if (auto it = m_impl->glyphs.find(key); it != m_impl->glyphs.end()) {
    g_hits.fetch_add(1, std::memory_order_relaxed);
    return it->second;
  }
  g_misses.fetch_add(1, std::memory_order_relaxed);
  // A full cache is emptied whole rather than trimmed one entry at a time. Glyphs that callers
  // still hold stay valid through their shared pointers.
  if (m_impl->glyphs.size() >= kMaxCachedGlyphs) m_impl->glyphs.clear();
  auto glyph = m_impl->Render(code, format);
  m_impl->glyphs.emplace(key, glyph);
  return glyph;
}

}  // namespace Qor::Platform
