#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "game/Core/File.h"
#include "game/Core/ProcessState.h"
#include "game/Drawing/TextStyle.h"

namespace Qor {
namespace {

TextStyle MakeInitialDefault() {
  TextStyle style;
  style.fontColors = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  style.size = 16;
  return style;
}

// The style table and the default style: process-wide, used on the game thread only.
struct StyleState {
  StyleTable table;
  // A sheet that was read but defines no style is not read again at every layout.
  bool sheetRead = false;
  TextStyle defaultStyle = MakeInitialDefault();
};

StyleState& State() {
  static StyleState state;
  return state;
}

const ProcessStateEntry kStylesEntry{"style sheet", &ResetStyles};


int32_t IntegerValue(const std::string& text) {
  int32_t value = 0;
  return ParseWholeInt(text, value) ? value : 0;
}

// Leading digits as strtol reads them (0 when none), kept within 32 bits.
int64_t NumberValue(const std::string& text) {
  errno = 0;
  long value = std::strtol(text.c_str(), nullptr, 10);
  return std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
}

std::string LowerAscii(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

int32_t ClampOutline(int32_t value) { return std::clamp(value, 0, TextStyle::kMaxOutlineSize); }

// Corner masks: which corners a colour key sets.
constexpr bool kAll[4] = {true, true, true, true};
constexpr bool kTop[4] = {true, true, false, false};
constexpr bool kBottom[4] = {false, false, true, true};
constexpr bool kRight[4] = {false, true, false, true};
constexpr bool kLeft[4] = {true, false, true, false};

void SetCorners(CornerColors& colors, const bool (&mask)[4], uint32_t color) {
  for (int i = 0; i < 4; ++i) {
    if (mask[i]) colors[i] = color;
  }
}

void SetOptionalCorners(std::optional<CornerColors>& colors, const bool (&mask)[4], uint32_t color) {
  if (!colors) colors = CornerColors{0, 0, 0, 0};
  SetCorners(*colors, mask, color);
}

const bool (*CornerMask(const std::string& suffix))[4] {
  if (suffix.empty()) return &kAll;
  if (suffix == "-top") return &kTop;
  if (suffix == "-bottom") return &kBottom;
  if (suffix == "-right") return &kRight;
  if (suffix == "-left") return &kLeft;
  return nullptr;
}

// Removes the comments: "//" up to and including the next CR LF (or the end), "/*" up to and
// including the next "*/" (or the end).
void RemoveComments(std::string& text) {
  // One pass, copying what stays: erasing each comment in place took time quadratic in the
  // sheet's size. The character before a comment is still the "previous" one only until the
  // comment starts, as with the in-place erasure: after a comment the scan begins afresh.
  const size_t n = text.size();
  if (n < 2) return;
  std::string out;
  out.reserve(n);
  size_t pending = 0;  // the previous character, not yet kept
  size_t i = 1;
  while (i < n) {
    const bool line = text[pending] == '/' && text[i] == '/';
    const bool block = text[pending] == '/' && text[i] == '*';
    if (line || block) {
      const size_t found = text.find(line ? "\r\n" : "*/", i + 1);
      pending = found == std::string::npos ? n : found + 2;
      i = pending + 1;
    } else {
      out += text[pending];
      pending = i++;
    }
  }
  if (pending < n) out.append(text, pending, std::string::npos);
  text.swap(out);
}

void RemoveCrLf(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    out += text[i];
  }
  text.swap(out);
}

}  // namespace

bool ParseWholeInt(const std::string& text, int32_t& out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<int64_t>(INT32_MAX) + 1) return false;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return false;
  out = static_cast<int32_t>(value);
  return true;
}

uint32_t ParseStyleColor(const std::string& value) {
  const std::string lower = LowerAscii(value);
  if (lower.empty() || lower[0] != '#') return 0;
  uint32_t result = 0;
  for (size_t i = 1; i < lower.size(); ++i) {
    const char c = lower[i];
    uint32_t digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    result = result * 16 + digit;
  }
  return result;
}

void ApplyStyleKey(TextStyle& style, const std::string& rawKey, const std::string& value) {
  const std::string key = LowerAscii(rawKey);
  if (key == "font-strikeout") {
    style.strikeout = NumberValue(value) == 1;
  } else if (key == "font-underline") {
    style.underline = NumberValue(value) == 1;
  } else if (key == "font-italic") {
    style.italic = NumberValue(value) == 1;
  } else if (key == "font-bold") {
    const int64_t v = NumberValue(value);
    style.weight = v >= 0 && v <= 6 ? static_cast<int32_t>(300 + 100 * v) : 300;
  } else if (key == "font-family") {
    style.face = value;
  } else if (key == "font-size") {
    style.size = std::clamp(IntegerValue(value), -TextStyle::kMaxFontSize, TextStyle::kMaxFontSize);
  } else if (key == "shadow-pos") {
    style.shadowX = style.shadowY = IntegerValue(value);
    if (style.shadowX != 0 && !style.shadowColors) style.shadowColors = CornerColors{0, 0, 0, 0};
  } else if (key == "shadow-pos-x") {
    style.shadowX = IntegerValue(value);
    if (style.shadowX != 0 && !style.shadowColors) style.shadowColors = CornerColors{0, 0, 0, 0};
  } else if (key == "shadow-pos-y") {
    style.shadowY = IntegerValue(value);
    if (style.shadowY != 0 && !style.shadowColors) style.shadowColors = CornerColors{0, 0, 0, 0};
  } else if (key == "around-size" || key == "around-size-x" || key == "around-size-y") {
    const int32_t raw = IntegerValue(value);
    const int32_t size = ClampOutline(raw);
    if (key != "around-size-y") style.outlineX = size;
    if (key != "around-size-x") style.outlineY = size;
    if (raw != 0 && !style.outlineColors) style.outlineColors = CornerColors{0, 0, 0, 0};
  } else if (key == "antialiasing") {
    switch (NumberValue(value)) {
      case 0: style.glyphFormat = 1; break;
      case 1: style.glyphFormat = 4; break;
      case 2: style.glyphFormat = 5; break;
      default: style.glyphFormat = 6; break;
    }
  } else if (key.starts_with("font-color")) {
    if (auto mask = CornerMask(key.substr(10))) SetCorners(style.fontColors, *mask, ParseStyleColor(value));
  } else if (key.starts_with("shadow-color")) {
    if (auto mask = CornerMask(key.substr(12))) SetOptionalCorners(style.shadowColors, *mask, ParseStyleColor(value));
  } else if (key.starts_with("around-color")) {
    if (auto mask = CornerMask(key.substr(12))) SetOptionalCorners(style.outlineColors, *mask, ParseStyleColor(value));
  }
}

void ParseStyleSheet(const std::string& bytes, StyleTable& table) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    if (c != '\t' && c != '\x14') text += c;
  }
  RemoveComments(text);
  RemoveCrLf(text);

  size_t pos = 0;
  while (pos < text.size()) {
    const size_t open = text.find('{', pos);
    if (open == std::string::npos) return;
    const std::string name = text.substr(pos, open - pos);
    pos = open + 1;
    TextStyle style;
    bool closed = false;
    while (pos < text.size()) {
      // A key runs up to its ":"; a "}" where a key would be ends the style.
      size_t i = pos;
      while (i < text.size() && text[i] != ':' && text[i] != '}') ++i;
      if (i == text.size()) return;  // cut off by the end
      if (text[i] == '}') {
        pos = i + 1;
        closed = true;
        break;
      }
      const std::string key = text.substr(pos, i - pos);
      const size_t semicolon = text.find(';', i + 1);
      if (semicolon == std::string::npos) return;
      ApplyStyleKey(style, key, text.substr(i + 1, semicolon - i - 1));
      pos = semicolon + 1;
    }
    if (!closed) return;
    table[name] = style;
  }
}

void LoadStyleSheet() {
  // Without the file a game simply has no styles (the file layer logs the miss); it is looked
  // for again at the next layout.
  StyleState& state = State();
  if (state.sheetRead) return;
  CFile file;
  if (!file.Open("style.css") || file.GetSize() == 0) return;
  const uint8_t* data = file.GetData();
  if (!data) return;
  const std::string bytes(reinterpret_cast<const char*>(data), file.GetSize());
  state.sheetRead = true;
  ParseStyleSheet(bytes, state.table);
  if (auto it = state.table.find("default"); it != state.table.end()) state.defaultStyle = it->second;
}

TextStyle& GetStyle(const std::string& name) { return State().table[name]; }

const TextStyle& GetDefaultStyle() { return State().defaultStyle; }

bool IsStyleTableEmpty() { return State().table.empty(); }

void ResetStyles() {
  StyleState& state = State();
  state.table.clear();
  state.sheetRead = false;
  state.defaultStyle = MakeInitialDefault();
}

}  // namespace Qor
