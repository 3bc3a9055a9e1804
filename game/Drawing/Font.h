// The description of a font as the text canvas uses it (the values a new one has are those of
// every text before a style changes them), and its realisation as a system font.
#pragma once

#include <boost/noncopyable.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "game/Core/SystemTexts.h"
#include "platform/fonts/Fonts.h"

namespace Qor {

// The face every text starts with.
using Texts::kDefaultFontFace;

class CFont {
public:
  CFont() = default;
  CFont(const CFont&) = default;
  CFont& operator=(const CFont&) = default;
  virtual ~CFont() = default;

  int32_t width = 0;       // average character width; 0 keeps the face's proportions
  int32_t height = 16;     // > 0 cell height, < 0 em height, 0 the default height
  std::string face = kDefaultFontFace;
  int32_t quality = 2;     // proof quality
  int32_t weight = 300;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  // 1 monochrome, 4 grey of 5 levels, 5 grey of 17 levels, 6 grey of 65 levels.
  int32_t glyphFormat = 6;
};

// A font description realised: the face chosen for it at its size, with its metrics.
class CFontHandle : private boost::noncopyable {
public:
  explicit CFontHandle(const CFont* font);
  virtual ~CFontHandle();

  // False when the system offers no font at all (nothing can then be drawn or measured).
  bool HasFont() const { return static_cast<bool>(m_instance); }
  const CFont& GetDescription() const { return m_font; }
  Platform::CFontInstance* GetInstance() const { return m_instance.get(); }
  // The text metrics (all 0 without a font).
  const Platform::TextMetric& GetTextMetric() const;

private:
  CFont m_font;
  std::shared_ptr<Platform::CFontInstance> m_instance;
};

}  // namespace Qor
