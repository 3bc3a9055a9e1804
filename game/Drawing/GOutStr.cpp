/*
 * Lays out CP932 text glyph by glyph into an ARGB pixel vector that only grows as far as drawn
 * text reaches, then uploads it as a texture. DrawText moves the pen, wraps at the canvas width
 * and stops at its height; Reach grows the held extent in steps, keeping rows, and Blit writes
 * glyph bits clipped to it. Each canvas joins a mutex-guarded process-wide set on construction and
 * leaves it on destruction, so RestoreAll can recreate and rewrite every page texture. Font
 * changes take effect only after ApplyFont.
 */
#include "game/Drawing/GOutStr.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>

#include "game/Core/GDebug.h"
#include "game/Drawing/TextureLoader.h"
#include "platform/text/Cp932.h"

namespace Qor {
namespace {

// Every live canvas, for the restore after a device reset (main thread) while canvases come
// and go on the game thread.
struct CanvasRegistry {
  std::mutex mutex;
  std::set<CGOutStr*> canvases;
};

CanvasRegistry& Registry() {
  static CanvasRegistry registry;
  return registry;
}

// Pen, bottom and cell edges stay within an int however far images and line feeds push them.
int Saturate(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int32_t ClampSide(int value) {
  // Taking the absolute value in 64 bits keeps INT_MIN from overflowing; -200 becomes 200 and
  // 10000 becomes 4096.
  const int64_t v = std::llabs(static_cast<int64_t>(value));
  return static_cast<int32_t>(std::min<int64_t>(v, CGOutStr::kMaxSide));
}

void WritePage(CTextureLoader* loader, const std::vector<uint32_t>& pixels, QorPtr<ID3DTexture>& texture) {
  // An empty pixel vector leaves the texture as created.
  if (!pixels.empty()) loader->WritePixels(pixels.data(), texture, true);
}

}  // namespace

CGOutStr::CGOutStr(int width, int height) : m_font(std::make_unique<CFont>()) {
  Resize(width, height);
  ApplyFont();
  auto& registry = Registry();
  // The registry lock is held only for the insertion.
  std::lock_guard lock(registry.mutex);
  registry.canvases.insert(this);
}

CGOutStr::~CGOutStr() {
  {
    auto& registry = Registry();
    std::lock_guard lock(registry.mutex);
    registry.canvases.erase(this);
  }
  // The page is dropped after leaving the registry, so a concurrent RestoreAll, which holds the
  // same lock, never reaches this canvas.
  m_page = nullptr;
}

void CGOutStr::Resize(int width, int height) {
  m_width = ClampSide(width);
  m_height = ClampSide(height);
  m_pixels.clear();
  // shrink_to_fit returns the memory, not just the contents.
  m_pixels.shrink_to_fit();
  m_usedWidth = m_usedHeight = 0;
  m_penX = m_penY = m_bottom = 0;
}

void CGOutStr::Reach(int64_t right, int64_t bottom) {
  // Grown in steps, so that a line of text does not copy the picture once a glyph.
  constexpr int64_t kStep = 64;
  // A side already reached stays; otherwise it rounds up to a multiple of 64, capped at the canvas
  // side: need 70 gives 128, or 100 on a canvas 100 wide.
  auto target = [](int64_t need, int used, int size) {
    if (need <= used) return used;
    return static_cast<int>(std::min<int64_t>((need + kStep - 1) / kStep * kStep, size));
  };
  const int width = target(right, m_usedWidth, m_width);
  const int height = target(bottom, m_usedHeight, m_height);
  // Nothing is copied when neither side grows.
  if (width == m_usedWidth && height == m_usedHeight) return;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
  // Old rows are copied at the old stride into the new stride; new columns and rows start
  // transparent.
  for (int y = 0; y < m_usedHeight; ++y) {
    std::copy_n(m_pixels.begin() + static_cast<ptrdiff_t>(y) * m_usedWidth, m_usedWidth,
                pixels.begin() + static_cast<ptrdiff_t>(y) * width);
  }
  m_pixels.swap(pixels);
  m_usedWidth = width;
  m_usedHeight = height;
}

void CGOutStr::Clear() {
  m_penX = m_penY = m_bottom = 0;
  // The used extent and its memory are kept; only the pixels are zeroed.
  std::fill(m_pixels.begin(), m_pixels.end(), 0u);
}

void CGOutStr::ApplyFont() {
  // The old handle is replaced, and the metrics DrawText and NewLine use are reread.
  m_handle = std::make_unique<CFontHandle>(m_font.get());
  m_metric = m_handle->GetTextMetric();
}

uint32_t CGOutStr::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_usedWidth || y >= m_usedHeight) return 0;
  return m_pixels[static_cast<size_t>(y) * m_usedWidth + x];
}

void CGOutStr::NewLine() {
  m_penX = 0;
  m_penY = m_bottom;
  m_bottom = Saturate(static_cast<int64_t>(m_bottom) + m_metric.height);
}

void CGOutStr::Blit(const Platform::Glyph& glyph, Platform::GlyphFormat format) {
  const auto& gm = glyph.metric;
  // An empty glyph or a zero-sized canvas draws nothing.
  if (gm.blackBoxX == 0 || gm.blackBoxY == 0 || m_width == 0 || m_height == 0) return;
  const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(m_penX) + gm.originX);
  // The top sits at pen y plus the ascent minus the glyph's origin y; a negative position becomes
  // 0.
  const int64_t top = std::max<int64_t>(0, static_cast<int64_t>(m_penY) + m_metric.ascent - gm.originY);
  if (left >= m_width || top >= m_height) return;
  // Reach is capped at the canvas size, so the loops below still clip at the used extent.
  Reach(left + gm.blackBoxX, top + gm.blackBoxY);
  // The glyph is clipped to the picture held.
  const int64_t width = m_usedWidth;
  const int64_t height = m_usedHeight;
  if (format == Platform::GlyphFormat::Mono) {
    for (uint32_t row = 0; row < gm.blackBoxY && top + row < height; ++row) {
      const uint8_t* src = glyph.bits.data() + static_cast<size_t>(row) * glyph.pitch;
      uint32_t* dst = m_pixels.data() + static_cast<size_t>(top + row) * width;
      for (uint32_t col = 0; col < gm.blackBoxX && left + col < width; ++col) {
        // Mono rows are one bit per pixel, high bit first, pitch bytes apart; a clear bit writes
        // transparent over what was there.
        const bool set = (src[col / 8] >> (7 - col % 8)) & 1;
        dst[left + col] = set ? 0xFFFFFFFFu : 0u;
      }
    }
    return;
  }
  const uint32_t levels = static_cast<uint32_t>(Platform::GlyphLevels(format));
  for (uint32_t row = 0; row < gm.blackBoxY && top + row < height; ++row) {
    const uint8_t* src = glyph.bits.data() + static_cast<size_t>(row) * glyph.pitch;
    uint32_t* dst = m_pixels.data() + static_cast<size_t>(top + row) * width;
    for (uint32_t col = 0; col < gm.blackBoxX && left + col < width; ++col) {
      if (src[col] == 0) continue;
      // Zero coverage is skipped so overlapping cells keep their pixels; other levels scale to
      // alpha, e.g. 32 of 64 levels gives 127, on white.
      const uint32_t alpha = src[col] * 255u / levels;
      dst[left + col] = (alpha << 24) | 0xFFFFFFu;
    }
  }
}

int CGOutStr::DrawText(const std::string& text, std::vector<RECT>* cells) {
  // A negative pen draws nothing and returns 0.
  if (!HasFont() || m_penX < 0 || m_penY < 0) return 0;
  Platform::CFontInstance* font = m_handle->GetInstance();
  const Platform::GlyphFormat format = Platform::GlyphFormatFromNumber(m_font->glyphFormat);
  const int lineHeight = m_metric.height;
  // The bottom covers the current line before any glyph, so a wrap or line feed starts the next
  // line below it.
  m_bottom = std::max(m_bottom, Saturate(static_cast<int64_t>(m_penY) + lineHeight));
  int count = 0;
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b == '\n') {
      ++i;
      NewLine();
      // A line feed whose next line would pass the height ends the drawing.
      if (static_cast<int64_t>(m_penY) + lineHeight > m_height) break;
      continue;
    }
    ++count;
    unsigned code;
    // Anything not a printable single byte takes two bytes; a lead byte ending the text gets trail
    // 0 and the index passes the end.
    if (Platform::IsCp932PrintableSingle(b)) {
      code = b;
      i += 1;
    } else {
      // A double-byte code; a lead byte that ends the text stands alone.
      const unsigned trail = i + 1 < size ? static_cast<uint8_t>(text[i + 1]) : 0u;
      code = (static_cast<unsigned>(b) << 8) | trail;
      i += 2;
    }
    std::shared_ptr<const Platform::Glyph> glyph = font->GetGlyph(code, format);
    const int increment = glyph->metric.cellIncX;
    // Wrap when the advance would pass the width; a glyph wider than the canvas is still placed at
    // the start of the new line.
    if (static_cast<int64_t>(m_penX) + increment > m_width) {
      NewLine();
      if (static_cast<int64_t>(m_penY) + lineHeight > m_height) break;
    }
    // The cell is part of the page even where the glyph leaves it blank.
    Reach(static_cast<int64_t>(m_penX) + increment, static_cast<int64_t>(m_penY) + lineHeight);
    Blit(*glyph, format);
    if (cells) {
      cells->push_back(RECT{m_penX, m_penY, Saturate(static_cast<int64_t>(m_penX) + increment),
                            Saturate(static_cast<int64_t>(m_penY) + lineHeight)});
    }
    m_penX = Saturate(static_cast<int64_t>(m_penX) + increment);
  }
  return count;
}

int CGOutStr::GetAdvance(unsigned code) {
  if (!HasFont()) return 0;
  return m_handle->GetInstance()->GetAdvance(code);
}

SIZE CGOutStr::Measure(const std::string& text) {
  // Measure neither wraps nor draws: the width is the widest line's advance sum, the height one
  // line per line feed plus one; two lines give twice the line height.
  if (text.empty() || !HasFont()) return SIZE{0, 0};
  Platform::CFontInstance* font = m_handle->GetInstance();
  const int lineHeight = m_metric.height;
  int64_t height = lineHeight;
  int64_t width = 0;
  int64_t line = 0;
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b == '\n') {
      width = std::max(width, line);
      line = 0;
      height += lineHeight;
      ++i;
      continue;
    }
    unsigned code = b;
    // Only a CP932 lead byte takes a trail byte here, with trail 0 at the end of the text.
    if (Platform::IsCp932LeadByte(b)) {
      const unsigned trail = i + 1 < size ? static_cast<uint8_t>(text[i + 1]) : 0u;
      code = (static_cast<unsigned>(b) << 8) | trail;
      i += 2;
    } else {
      i += 1;
    }
    line += font->GetAdvance(code);
  }
  width = std::max(width, line);
  constexpr int64_t kMax = 0x7FFFFFFF;
  // Sums held in 64 bits are capped at INT32_MAX.
  return SIZE{static_cast<int32_t>(std::min(width, kMax)), static_cast<int32_t>(std::min(height, kMax))};
}

QorPtr<ID3DTexture> CGOutStr::MakeTexture() {
  // The old page is dropped first, so when no loader exists GetPageTexture gives an empty pointer.
  m_page = nullptr;
  CTextureLoader* loader = CTextureLoader::GetSingleton();
  if (!loader) {
    DebugPrintf("text page: no texture loader\r\n");
    return {};
  }
  QorPtr<ID3DTexture> texture;
  // The page holds the used extent; a page without text still gets a texture of its own.
  Reach(1, 1);
  loader->CreateTexture(texture, static_cast<uint32_t>(m_usedWidth), static_cast<uint32_t>(m_usedHeight), true,
                        false);
  WritePage(loader, m_pixels, texture);
  m_page = texture;
  return texture;
}

void CGOutStr::RestoreAll() {
  auto& registry = Registry();
  std::lock_guard lock(registry.mutex);
  CTextureLoader* loader = CTextureLoader::GetSingleton();
  if (!loader) return;
  // The lock is held for the whole pass; canvases without a page are skipped, the rest are
  // destroyed, recreated at their used extent and rewritten.
  for (CGOutStr* canvas : registry.canvases) {
    if (!canvas->m_page) continue;
    canvas->m_page->Destroy();
    canvas->m_page->Create(static_cast<uint32_t>(canvas->m_usedWidth), static_cast<uint32_t>(canvas->m_usedHeight),
                           true, false);
    WritePage(loader, canvas->m_pixels, canvas->m_page);
  }
}

size_t CGOutStr::GetRegisteredCount() {
  auto& registry = Registry();
  std::lock_guard lock(registry.mutex);
  return registry.canvases.size();
}

}  // namespace Qor
