/*
 * Reads an INI file in fixed-size blocks, or text from memory, into maps of sections and keys
 * whose names are case-folded. Load and Parse both clear the maps and pass text to ParseLines,
 * which keeps a line cut at a block's end in a HeldLine until the next block; EndLines then parses
 * the last line when it has no newline. ParseLine keeps a Cursor on the current section. When Want
 * has named sections and keys, only those are stored. Lookups fold names the same way, and values
 * and defaults are cut to kMaxValue bytes.
 */
#include "platform/ini/IniFile.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/files/DiskFile.h"
#include "platform/files/GameFiles.h"
#include "platform/text/Cp932.h"

namespace Qor::Platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The first single byte c, stepping over double-byte characters (a trail byte may equal it).
size_t FindSingle(std::string_view text, char c) {
  for (size_t i = 0; i < text.size(); ++i) {
    // After a lead byte, the extra increment skips its trail byte, so a trail byte equal to c is
    // never matched.
    if (IsCp932LeadByte(text[i])) {
      ++i;
      continue;
    }
    if (text[i] == c) return i;
  }
  return std::string_view::npos;
}

std::string Cut(std::string_view value) { return std::string(value.substr(0, CIniFile::kMaxValue)); }

std::string Fold(std::string_view name) { return FoldCaseCp932(std::string(name)); }

}  // namespace

void CIniFile::Want(const std::string& section, const std::string& key) {
  m_wanted[FoldCaseCp932(section)].insert(FoldCaseCp932(key));
}

bool CIniFile::Load(const std::string& gamePath) {
  m_sections.clear();
  m_peakHeld = 0;
  auto native = ResolveExisting(gamePath);
  if (!native) return false;
  CDiskFile file;
  if (!file.Open(*native)) return false;
  Cursor cursor;
  std::vector<char> block(kBlockSize);
  HeldLine held;  // the start of a line that the last block cut
  // A read of zero bytes ends the loop early; what was read is still parsed, and true is returned
  // either way.
  for (uint64_t left = file.GetSize(); left > 0;) {
    const size_t got = file.Read(block.data(), static_cast<size_t>(std::min<uint64_t>(left, block.size())));
    if (got == 0) break;
    left -= got;
    ParseLines(std::string_view(block.data(), got), held, cursor);
  }
  EndLines(held, cursor);
  return true;
}

void CIniFile::Parse(std::string_view text) {
  m_sections.clear();
  m_peakHeld = 0;
  Cursor cursor;
  HeldLine held;
  ParseLines(text, held, cursor);
  EndLines(held, cursor);
}

void CIniFile::ParseLines(std::string_view text, HeldLine& held, Cursor& cursor) {
  // Adds a piece of a line to what is held of it; false once the line has outgrown the block.
  auto hold = [&](std::string_view piece) {
    // Example: "ab" is held from the end of one block and the next block starts "c=d\n"; the piece
    // "c=d" is appended and "abc=d" is parsed. A line longer than kBlockSize in total is dropped
    // whole, including the rest of it up to its newline.
    if (!held.overlong && held.text.size() + piece.size() <= kBlockSize) {
      held.text.append(piece);
      m_peakHeld = std::max(m_peakHeld, held.text.size());
      return true;
    }
    held.text.clear();
    held.overlong = true;
    return false;
  };
  size_t pos = 0;
  for (size_t end; (end = text.find('\n', pos)) != std::string_view::npos; pos = end + 1) {
    const std::string_view piece = text.substr(pos, end - pos);
    if (held.text.empty() && !held.overlong) {
      // A piece longer than kBlockSize can only come through Parse, and it is dropped like an
      // overlong held line.
      if (piece.size() <= kBlockSize) ParseLine(piece, cursor);
    } else if (hold(piece)) {
      ParseLine(held.text, cursor);
    }
    held = HeldLine {};
  }
  // The text after the last newline waits for the next block or for EndLines; an empty remainder
  // leaves nothing held.
  hold(text.substr(pos));
}

void CIniFile::EndLines(HeldLine& held, Cursor& cursor) {
  if (!held.overlong) ParseLine(held.text, cursor);
  held = HeldLine {};
}

void CIniFile::ParseLine(std::string_view raw, Cursor& cursor) {
  std::string_view line = Trim(raw);
  // A NUL ends the line's text.
  if (auto nul = line.find('\0'); nul != std::string_view::npos) line = Trim(line.substr(0, nul));
  if (line.empty()) return;
  if (line[0] == '[') {
    size_t close = FindSingle(line, ']');
    // The name runs to the first single-byte ']', or to the end of the line when there is none.
    std::string name = Fold(Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
    cursor = Cursor {};
    if (m_wanted.empty()) {
      // Sections of the same name are one section; the first value of each key stays.
      cursor.section = &m_sections[name];
    } else if (auto wanted = m_wanted.find(name); wanted != m_wanted.end()) {
      // A wanted section is stored even if none of its keys appear. An unwanted section leaves
      // cursor.section null, so its keys are skipped until the next header.
      cursor.section = &m_sections[name];
      cursor.wanted = &wanted->second;
    }
    return;
  }
  // Keys before the first header are ignored.
  if (cursor.section == nullptr) return;
  // The first '=' splits the line, so the value itself may contain '='.
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  std::string_view key = Trim(line.substr(0, equals));
  if (key.empty()) return;
  std::string folded = Fold(key);
  if (cursor.wanted != nullptr && cursor.wanted->count(folded) == 0) return;
  // Only the first value of a key is kept; later duplicates are ignored.
  if (cursor.section->count(folded) != 0) return;
  std::string_view value = Trim(line.substr(equals + 1));
  // One matching pair of quotes is stripped: 'x' gives x, while a value opened by a double quote
  // and closed by a single quote keeps both quotes.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  cursor.section->emplace(std::move(folded), Cut(value));
}

std::string CIniFile::GetString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  auto s = m_sections.find(FoldCaseCp932(section));
  if (s != m_sections.end()) {
    auto k = s->second.find(FoldCaseCp932(key));
    if (k != s->second.end()) return k->second;
  }
  // The default is cut to kMaxValue bytes as well, so found values and defaults are always the
  // same length at most.
  return Cut(defaultValue);
}

bool CIniFile::HasKey(const std::string& section, const std::string& key) const {
  auto s = m_sections.find(FoldCaseCp932(section));
  return s != m_sections.end() && s->second.count(FoldCaseCp932(key)) != 0;
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& gamePath) {
  // Only this one key is stored. If the file is missing or cannot be opened, the maps stay empty
  // and the default is returned.
  CIniFile file;
  file.Want(section, key);
  file.Load(gamePath);
  return file.GetString(section, key, defaultValue);
}

}  // namespace Qor::Platform
