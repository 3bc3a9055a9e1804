#include "game/Core/Common.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "game/Core/Archive.h"
#include "game/Core/File.h"
#include "game/Core/GDebug.h"
#include "game/Core/Path.h"
#include "interfaces/IQorD3D.h"
#include "platform/ini/IniFile.h"

namespace {

using Qor::KeyAssign;
using Qor::Platform::CIniFile;

constexpr int kMaxPlugins = 255;
constexpr int kMaxArchives = 256;

struct PluginSection {
  const char* section;
  const char* builtIn;
};
constexpr PluginSection kPluginSections[3] = {{"Graphics", "bmp"}, {"Sound", "wav"}, {"Video", "avi mpg"}};

// The input object's own defaults: pad 1 on the keyboard (arrows, Z, X, left Shift, right
// Ctrl, A, S, D, F, Q, W, E, R), pads 2 to 4 all zero.
Qor::KeyConfigTable MakeInitialKeyConfig() {
  static constexpr uint8_t kKeys[Qor::kLogicalButtonCount] = {0xC8, 0xD0, 0xCB, 0xCD, 0x2C, 0x2D, 0x2A, 0x9D,
                                                               0x1E, 0x1F, 0x20, 0x21, 0x10, 0x11, 0x12, 0x13};
  Qor::KeyConfigTable table {};
  for (int b = 0; b < Qor::kLogicalButtonCount; ++b) table[0][b] = KeyAssign {0, kKeys[b]};
  return table;
}

constexpr const char* kButtonKeys[Qor::kLogicalButtonCount] = {
    "UP", "DOWN", "LEFT", "RIGHT", "BTN1", "BTN2", "BTN3", "BTN4", "BTN5", "BTN6", "BTN7", "BTN8", "BTN9", "BTN10",
    "BTN11", "BTN12"};

// "Game.ini" defaults: KeyConfig1 on the keyboard, KeyConfig2 to 4 on joypads 1 to 3.
std::string DefaultKeyValue(int config, int button) {
  static constexpr uint8_t kKeys[Qor::kLogicalButtonCount] = {0xC8, 0xD0, 0xCB, 0xCD, 0x2C, 0x2D, 0x2E, 0x2F,
                                                               0x1E, 0x1F, 0x20, 0x21, 0x10, 0x11, 0x12, 0x13};
  char text[16];
  if (config == 0) {
    std::snprintf(text, sizeof text, "0,0x%02X", kKeys[button]);
  } else {
    std::snprintf(text, sizeof text, "%d,0x%02X", config, button);
  }
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Base-10 conversion of leading white space, an optional sign and digits, saturating instead
// of overflowing. No digits give 0.
long long ParseDecimal(const std::string& text, size_t begin, size_t end, bool* anyDigit = nullptr) {
  size_t i = begin;
  while (i < end && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  bool digits = false;
  for (; i < end && IsDigit(text[i]); ++i) {
    digits = true;
    if (value < LLONG_MAX / 100) value = value * 10 + (text[i] - '0');
  }
  if (anyDigit) *anyDigit = digits;
  return negative ? -value : value;
}

// Base-16 conversion of the leading hexadecimal digits (no digits give 0), saturating.
unsigned long long ParseHex(const std::string& text, size_t begin) {
  unsigned long long value = 0;
  for (size_t i = begin; i < text.size(); ++i) {
    char c = text[i];
    int digit;
    if (IsDigit(c)) {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    if (value < (1ULL << 56)) value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

bool IsYes(const std::string& value) { return Qor::ToLower(value) == "yes"; }

// 0 when the depth is "32" or empty, else 1.
int32_t Is16Bit(const std::string& value) {
  std::string lower = Qor::ToLower(value);
  return lower.empty() || lower == "32" ? 0 : 1;
}

// "MaxCacheSize": n below 512 gives n million bytes, more gives 512 million; anything that is
// not a number gives the default.
uint32_t ParseCacheLimit(const std::string& value) {
  bool digits = false;
  long long n = ParseDecimal(value, 0, value.size(), &digits);
  if (!digits) return 64000000;
  // A negative number is read as the huge unsigned value it would wrap to.
  if (n < 0) return 512000000;
  return n < 512 ? static_cast<uint32_t>(n) * 1000000u : 512000000u;
}

}  // namespace

CCommon::CCommon() : keyConfig(MakeInitialKeyConfig()) {}

CCommon::~CCommon() {
  screenTrail.clear();
  morrowObject.Reset();
  sceneTarget.Reset();
  composedTarget.Reset();
  for (auto& list : pluginTypes) list.clear();
}

void CCommon::SetPluginLoader(PluginKind kind, PluginLoader loader) {
  m_pluginLoaders.at(static_cast<size_t>(kind)) = std::move(loader);
}

void CCommon::ReadPluginLists(const std::string& path) {
  // Only the keys looked up below are kept, however large the file.
  CIniFile ini;
  for (int kind = 0; kind < 3; ++kind) {
    for (int n = 1; n <= kMaxPlugins; ++n) {
      ini.Want(kPluginSections[kind].section, "Plugin" + std::to_string(n));
      if (kind == static_cast<int>(PluginKind::Video))
        ini.Want(kPluginSections[kind].section, "Format" + std::to_string(n));
    }
  }
  ini.Load(path);
  for (int kind = 0; kind < 3; ++kind) {
    const PluginSection& section = kPluginSections[kind];
    bool video = kind == static_cast<int>(PluginKind::Video);
    std::vector<std::string>& list = pluginTypes[kind];
    for (int n = 1; n <= kMaxPlugins; ++n) {
      std::string number = std::to_string(n);
      std::string file = ini.GetString(section.section, "Plugin" + number, "End");
      if (file == "End") break;
      if (file.empty()) continue;
      std::string format;
      if (video) {
        format = ini.GetString(section.section, "Format" + number, "End");
        if (format == "End") break;
        if (format.empty()) continue;
      }
      const PluginLoader& loader = m_pluginLoaders[kind];
      std::string type = loader ? loader(Qor::MakePath(Qor::FolderKind::Plugins, file), format) : std::string();
      if (type.empty()) continue;
      if (list.size() <= static_cast<size_t>(n)) list.resize(n + 1);
      list[n] = type;
      switch (static_cast<PluginKind>(kind)) {
        case PluginKind::Graphics:
          Qor::DebugPrintf("Graphics Plugin [ %s ] Loaded, Attached [ %s ] FileType.\n", file.c_str(), type.c_str());
          break;
        case PluginKind::Sound:
          Qor::DebugPrintf("Sound Plugin [ %s ] Loaded, Attached [ %s ] FileType.\n", file.c_str(), type.c_str());
          break;
        case PluginKind::Video:
          Qor::DebugPrintf("Video Plugin [ %s ] Loaded, Attached [ %s ]( %s ) FileType.\n", file.c_str(),
                           type.c_str(), format.c_str());
          break;
      }
    }
    if (list.empty()) list.resize(1);
    list[0] = section.builtIn;
  }
}

std::string CCommon::ReadSystemIni(const std::string& path) {
  CIniFile ini;
  ini.Want("Game", "Title");
  for (int n = 1; n <= kMaxArchives; ++n) ini.Want("DataArchive", "Archive" + std::to_string(n));
  ini.Load(path);
  std::string title = ini.GetString("Game", "Title", "TavFrameWork");
  for (int n = 1; n <= kMaxArchives; ++n) {
    std::string name = ini.GetString("DataArchive", "Archive" + std::to_string(n), "end");
    // Only the exact text "end" ends the list: "END" or "endgame.dat" name archives.
    if (name.empty() || name == "end") break;
    Qor::MountArchive(Qor::MakePath(Qor::FolderKind::Packages, name));
  }
  return title;
}

void CCommon::ReadGameIni(const std::string& path) {
  const char* general = "General";
  CIniFile ini;
  for (const char* key :
       {"FullScreen", "FPSShow", "DXFullScreen", "DisplayDepth", "TextureDepth", "ScreenSize", "MaxCacheSize"})
    ini.Want(general, key);
  for (int config = 0; config < Qor::kKeyConfigCount; ++config) {
    for (const char* key : kButtonKeys) ini.Want("KeyConfig" + std::to_string(config + 1), key);
  }
  ini.Load(path);

  std::string fullScreen = Qor::ToLower(ini.GetString(general, "FullScreen", "yes"));
  moduleHolderSettings.fullScreen = fullScreen.empty() || fullScreen == "yes";
  fpsShow = IsYes(ini.GetString(general, "FPSShow", "no"));
  dxFullScreen = IsYes(ini.GetString(general, "DXFullScreen", "no"));
  display16Bit = Is16Bit(ini.GetString(general, "DisplayDepth", "32"));
  moduleHolderSettings.texture16Bit = Is16Bit(ini.GetString(general, "TextureDepth", "32"));

  // Only leading digits count: a sign makes no number, so the step is never negative.
  std::string size = Qor::ToLower(ini.GetString(general, "ScreenSize", "0"));
  long long step = 0;
  for (size_t i = 0; i < size.size() && IsDigit(size[i]); ++i) {
    if (step < INT32_MAX) step = std::min<long long>(step * 10 + (size[i] - '0'), INT32_MAX);
  }
  screenSize = static_cast<int32_t>(step);

  Qor::CFile::SetCacheLimit(ParseCacheLimit(ini.GetString(general, "MaxCacheSize", "")));

  for (int config = 0; config < Qor::kKeyConfigCount; ++config) {
    std::string section = "KeyConfig" + std::to_string(config + 1);
    for (int button = 0; button < Qor::kLogicalButtonCount; ++button) {
      std::string fallback = DefaultKeyValue(config, button);
      std::string value = ini.GetString(section, kButtonKeys[button], fallback);
      size_t comma = value.find(',');
      // The two characters after the comma are taken as "0x"; a value too short for that, or
      // with nothing after them, gives way to the default.
      if (value.size() < 6 || comma == std::string::npos || comma + 3 >= value.size()) {
        value = fallback;
        comma = value.find(',');
      }
      auto device = static_cast<uint8_t>(ParseDecimal(value, 0, comma) & 0xFF);
      auto code = static_cast<uint8_t>(ParseHex(value, comma + 3) & 0xFF);
      bool accepted = device == 0 || (device >= 1 && device <= 4 && code < 36);
      if (accepted) keyConfig[config][button] = KeyAssign {device, code};
    }
  }
}
