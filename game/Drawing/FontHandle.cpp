#include "game/Drawing/Font.h"

#include "game/Core/ProcessState.h"
#include "platform/fonts/Fonts.h"

namespace Qor {
namespace {
// The font service keeps its face choices and realised fonts for the whole process.
const ProcessStateEntry kFontCachesEntry{"font caches", &Platform::TrimFontCaches};
}  // namespace

CFontHandle::CFontHandle(const CFont* font) {
  if (font) m_font = *font;
  Platform::FontRequest request;
  request.face = m_font.face;
  request.height = m_font.height;
  request.width = m_font.width;
  request.weight = m_font.weight;
  request.italic = m_font.italic;
  request.underline = m_font.underline;
  request.strikeout = m_font.strikeout;
  m_instance = Platform::CFontInstance::Create(request);
}

CFontHandle::~CFontHandle() = default;

const Platform::TextMetric& CFontHandle::GetTextMetric() const {
  static const Platform::TextMetric kNone{};
  return m_instance ? m_instance->GetTextMetric() : kNone;
}

}  // namespace Qor
