// Settings files in the Windows private-profile form: "[Section]" lines and "Key=Value"
// lines, read the way the Windows profile calls read them. Section and key names match
// without regard to ASCII case (Shift-JIS double-byte characters compare as they are); the
// first occurrence of a key wins; white space around names and values is trimmed; one pair of
// enclosing quotes (double or single) is stripped from a value; a missing key gives the
// caller's default while a key with an empty value gives ""; values are cut to 255 bytes.
// Lines end with CR LF or LF. A missing file reads as a file without keys.
#pragma once

#include <map>
#include <string>

namespace Qor::Platform {

class CIniFile {
public:
  static constexpr size_t kMaxValue = 255;

  // Reads a settings file by game path. False when it is missing or unreadable (every
  // lookup then gives its default).
  bool Load(const std::string& gamePath);
  // Parses settings text held in memory.
  void Parse(const std::string& text);

  // The value of a key, or the default when the section or key is missing. Both are cut to
  // 255 bytes.
  std::string GetString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
  bool HasKey(const std::string& section, const std::string& key) const;

private:
  // Folded "section" -> folded "key" -> value.
  std::map<std::string, std::map<std::string, std::string>> m_sections;
};

// One lookup in a settings file, as the Windows call makes it (the file is read each time).
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& gamePath);

}  // namespace Qor::Platform
