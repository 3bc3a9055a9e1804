// Named text styles: how message text looks (face, size, weight, glyph format, colours with a
// per-corner gradient, a drop shadow, an outline). A game defines them in "style.css" in its
// root folder; the message markup switches between them by name. The sheet is read into the
// process-wide style table the first time text is laid out while the table is empty; a style
// named "default" then replaces the program-wide default style every text starts with.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "game/Drawing/Font.h"

namespace Qor {

// Corner order of every colour set: top-left, top-right, bottom-left, bottom-right.
using CornerColors = std::array<uint32_t, 4>;

struct TextStyle {
  // Font sizes beyond this (either sign) are clamped; the outline reaches at most this far.
  static constexpr int32_t kMaxFontSize = 1024;
  static constexpr int32_t kMaxOutlineSize = 16;

  CornerColors fontColors{0, 0, 0, 0};
  std::optional<CornerColors> shadowColors;   // absent: no shadow
  std::optional<CornerColors> outlineColors;  // absent: no outline
  int32_t outlineX = 0;  // reach left and right, 0 ... kMaxOutlineSize
  int32_t outlineY = 0;  // reach up and down
  int32_t shadowX = 0;   // pixels right
  int32_t shadowY = 0;   // pixels down
  int32_t size = 0;      // font height; 0 the font's default height
  std::string face = kDefaultFontFace;
  int32_t weight = 300;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  int32_t glyphFormat = 6;
};

using StyleTable = std::map<std::string, TextStyle>;

// Reads "style.css" from the game root into the style table (nothing when it is missing or
// empty, and it is looked for again next time); afterwards a style named "default" becomes the
// program-wide default style. A sheet once read is not read again until ResetStyles.
void LoadStyleSheet();
// The style of a name; a name the table lacks is added with the initial values.
TextStyle& GetStyle(const std::string& name);
// The style every text starts with (white, size 16, until the sheet defines "default").
const TextStyle& GetDefaultStyle();
bool IsStyleTableEmpty();
// Empties the table and restores the initial default style (tests).
void ResetStyles();

// The sheet's text as the file holds it, parsed into a table: later styles of the same name
// replace earlier ones.
void ParseStyleSheet(const std::string& bytes, StyleTable& table);
// A colour value: "#" and hexadecimal digits (other characters count as 0), the last eight
// digits kept; anything not starting with "#" is 0.
uint32_t ParseStyleColor(const std::string& value);
// Applies one key and value to a style (keys compared after ASCII lower-casing; unknown keys
// are ignored).
void ApplyStyleKey(TextStyle& style, const std::string& key, const std::string& value);
// A decimal integer that makes up the whole text (optional sign, no spaces) within the int
// range; false for anything else. Style values and markup arguments are read this way.
bool ParseWholeInt(const std::string& text, int32_t& out);

}  // namespace Qor
