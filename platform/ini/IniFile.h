// Settings files in the Windows private-profile form: "[Section]" lines and "Key=Value"
// lines, read the way the Windows profile calls read them. Section and key names match
// without regard to ASCII case (Shift-JIS double-byte characters compare as they are); the
// first occurrence of a key wins; white space around names and values is trimmed; one pair of
// enclosing quotes (double or single) is stripped from a value; a missing key gives the
// caller's default while a key with an empty value gives ""; values are cut to 255 bytes.
// Lines end with CR LF or LF. A missing file reads as a file without keys.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace Qor::Platform {

class CIniFile {
public:
  static constexpr size_t kMaxValue = 255;
  // How much of a file is read at a time, and the longest line read (line end not counted): a
  // longer line is passed over, in a file and in text alike, so that what a read holds is
  // bounded by the block, not by the file.
  static constexpr size_t kBlockSize = 64 * 1024;

  // Names a key that the next Load or Parse keeps; each call adds one. Once a key is named,
  // only the named keys' values are kept (any other key reads as missing), so that what a
  // reader keeps is what it looks up, however large the file. With none named, every key is
  // kept.
  void Want(const std::string& section, const std::string& key);

  // Reads a settings file by game path, a block at a time (the file's text is never held
  // whole). False when it is missing or unreadable (every lookup then gives its default).
  bool Load(const std::string& gamePath);
  // Parses settings text held in memory.
  void Parse(std::string_view text);

  // The value of a key, or the default when the section or key is missing. Both are cut to
  // 255 bytes.
  std::string GetString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
  bool HasKey(const std::string& section, const std::string& key) const;

  // The most bytes of one line that the last Load or Parse held while gathering it.
  size_t GetPeakHeldLine() const { return m_peakHeld; }

private:
  using Section = std::map<std::string, std::string>;
  // Where the lines being read go: the current section (none: its lines are passed over) and
  // the keys wanted from it (none: every key).
  struct Cursor {
    Section* section = nullptr;
    const std::set<std::string>* wanted = nullptr;
  };
  // The start of a line that a stretch of text ended inside, gathered until its end comes; a
  // line that outgrows the block is dropped and passed over up to its end (overlong).
  struct HeldLine {
    std::string text;
    bool overlong = false;
  };
  // Parses the lines of a stretch of text, holding what follows its last line end; the caller
  // parses what is held after the last stretch (EndLines).
  void ParseLines(std::string_view text, HeldLine& held, Cursor& cursor);
  void EndLines(HeldLine& held, Cursor& cursor);
  void ParseLine(std::string_view line, Cursor& cursor);

  // Folded "section" -> folded keys wanted from it.
  std::map<std::string, std::set<std::string>> m_wanted;
  // Folded "section" -> folded "key" -> value.
  std::map<std::string, Section> m_sections;
  size_t m_peakHeld = 0;
};

// One lookup in a settings file, as the Windows call makes it (the file is read each time).
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& gamePath);

}  // namespace Qor::Platform
