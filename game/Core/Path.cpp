/*
 * Builds and rewrites the game's backslash-separated Shift-JIS paths, converts text between
 * Shift-JIS and wide characters through UTF-8, and splits and reads CSV cells. The data root is
 * the one piece of shared state: a mutex-guarded string that MakeAbsolutePath puts in front of
 * relative paths and whose length MakeArchiveKey strips from absolute ones. Every byte scan steps
 * over the trail byte of a double-byte character before looking for separators or capitals.
 */
#include "game/Core/Path.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "game/Core/ProcessState.h"
#include "platform/files/GameFiles.h"
#include "platform/text/Cp932.h"
#include "platform/text/Utf8.h"

namespace Qor {
namespace {

struct DataRoot {
  std::mutex mutex;
  std::string root;
};

DataRoot& GetDataRootState() {
  static DataRoot state;
  return state;
}

void ResetDataRoot() { SetDataRoot(""); }
// ResetDataRoot empties the root; it is handed to the process-state entry named "data root".
const ProcessStateEntry kDataRootEntry{"data root", &ResetDataRoot};

// Matching is by substring, so ".avi" anywhere in "x.avi.bak" counts; ".avi" is in both lists, so
// an AVI file is streamed and also cached.
constexpr std::array<std::string_view, 15> kStreamedTypes = {
    ".wav", ".Wav", ".WAV", ".ogg", ".Ogg", ".OGG", ".avi", ".Avi",
    ".AVI", ".mpg", ".Mpg", ".MPG", ".mpeg", ".Mpeg", ".MPEG"};
constexpr std::array<std::string_view, 15> kCachedTypes = {
    ".avi", ".Avi", ".AVI", ".png", ".Png", ".PNG", ".csv", ".Csv",
    ".CSV", ".map", ".Map", ".MAP", ".vrb", ".Vrb", ".VRB"};

bool ContainsAny(const std::string& path, const std::array<std::string_view, 15>& types) {
  for (auto type : types) {
    if (path.find(type) != std::string::npos) return true;
  }
  return false;
}

// "/" -> "\\", stepping over the second byte of double-byte characters.
void SlashesToBackslashes(std::string& path) {
  for (size_t i = 0; i < path.size(); ++i) {
    if (Platform::IsCp932LeadByte(path[i])) {
      ++i;
      continue;
    }
    if (path[i] == '/') path[i] = '\\';
  }
}

// Reads path[1], so callers must pass at least two bytes; MakeAbsolutePath and MakeArchiveKey
// return early below that.
bool IsAbsolute(const std::string& path) { return path[0] == '\\' || path[1] == ':'; }

// UTF-8 (as the text layer produces it) to UTF-32 code points, stopping at a NUL.
std::wstring Utf8ToWide(const std::string& utf8) {
  std::wstring out;
  size_t i = 0;
  while (i < utf8.size()) {
    auto b = static_cast<uint8_t>(utf8[i]);
    uint32_t cp;
    size_t len;
    // The lead byte fixes the sequence length and its payload bits; a stray continuation byte or
    // an invalid lead becomes U+FFFD and takes one byte.
    if (b < 0x80) {
      cp = b;
      len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      len = 4;
    } else {
      cp = 0xFFFD;
      len = 1;
    }
    // For C3 A9, cp starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9. A sequence cut short by
    // the end takes the rest of the text; a bad continuation byte stops before itself, so it is
    // read again as a new lead.
    if (len > 1) {
      if (i + len > utf8.size()) {
        cp = 0xFFFD;
        len = utf8.size() - i;
      } else {
        for (size_t k = 1; k < len; ++k) {
          auto c = static_cast<uint8_t>(utf8[i + k]);
          if ((c & 0xC0) != 0x80) {
            cp = 0xFFFD;
            len = k;
            break;
          }
          cp = (cp << 6) | (c & 0x3F);
        }
      }
    }
    // A decoded NUL ends the text, even when bytes follow it.
    if (cp == 0) break;
    out += static_cast<wchar_t>(cp);
    i += len;
  }
  return out;
}

std::string WideToUtf8(const std::wstring& wide) {
  std::string out;
  for (wchar_t wc : wide) {
    auto cp = static_cast<uint32_t>(wc);
    if (cp == 0) break;
    // Surrogates and values above U+10FFFF have no UTF-8 form and become U+FFFD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    Platform::AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace

std::string MakePath(FolderKind kind, const std::string& name) {
  static constexpr const char* kFolders[] = {"\\",         "img\\",      "img\\",      "Data\\",     "Data\\Map\\",
                                             "Data\\Anim\\", "Transition\\", "Plugins\\", "Packages\\", "Musics\\"};
  auto index = static_cast<int>(kind);
  std::string path = Platform::GetGameRoot();
  // Map with "x.map" gives the game root + "Data\\Map\\x.map".
  if (index >= 0 && index < 10) path += kFolders[index];
  path += name;
  return path;
}

void SetDataRoot(const std::string& root) {
  auto& state = GetDataRootState();
  std::lock_guard lock(state.mutex);
  state.root = root;
}

std::string GetDataRoot() {
  auto& state = GetDataRootState();
  std::lock_guard lock(state.mutex);
  return state.root;
}

void MakeAbsolutePath(std::string& path) {
  if (path.size() < 2) return;
  SlashesToBackslashes(path);
  if (!IsAbsolute(path)) {
    // The data root is a native folder ("/home/u/game/"); its separators are turned the same
    // way, so that a relative name and its absolute spelling make one cache key.
    std::string root = GetDataRoot();
    SlashesToBackslashes(root);
    path.insert(0, root);
  }
}

void MakeArchiveKey(std::string& path) {
  if (path.size() < 2) return;
  SlashesToBackslashes(path);
  if (!IsAbsolute(path)) return;
  // A path shorter than the data root simply becomes empty.
  path.erase(0, std::min(path.size(), GetDataRoot().size()));
  // Drops the separator left behind when the root has no trailing one.
  if (!path.empty() && path[0] == '\\') path.erase(0, 1);
}

std::string ToLower(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    auto b = static_cast<uint8_t>(out[i]);
    if (Platform::IsCp932LeadByte(b)) {
      ++i;
      continue;
    }
    if (b >= 'A' && b <= 'Z') out[i] = static_cast<char>(b - 'A' + 'a');
  }
  return out;
}

bool IsStreamedType(const std::string& path) { return ContainsAny(path, kStreamedTypes); }
bool IsCachedType(const std::string& path) { return ContainsAny(path, kCachedTypes); }

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) return;
  size_t pos = 0;
  while ((pos = text.find(what, pos)) != std::string::npos) {
    text.replace(pos, what.size(), with);
    // Moving past the inserted text keeps the loop finite when with contains what: replacing "a"
    // with "aa" in "aa" gives "aaaa".
    pos += with.size();
  }
}

std::wstring ToWide(const std::string& text) {
  // The text is cut at its first NUL before conversion, and the converted text again in ToNarrow.
  std::string upToNul = text.substr(0, text.find('\0'));
  return Utf8ToWide(Platform::Cp932ToUtf8(upToNul));
}

std::string ToNarrow(const std::wstring& text) {
  std::string sjis;
  Platform::Utf8ToCp932(WideToUtf8(text), sjis);
  return sjis.substr(0, sjis.find('\0'));
}

bool CreateDirectories(const std::string& folder) {
  // The folder part: everything up to the last separator (both separators count, since the
  // game root itself is a native path).
  size_t last = std::string::npos;
  for (size_t i = 0; i < folder.size(); ++i) {
    if (Platform::IsCp932LeadByte(folder[i])) {
      ++i;
      continue;
    }
    if (folder[i] == '\\' || folder[i] == '/') last = i;
  }
  if (folder.empty() || last == std::string::npos) return false;
  // The trailing separator is kept, so "Save\\x.dat" asks for "Save\\".
  return Platform::CreateDirectories(folder.substr(0, last + 1));
}

bool GetCsvCell(const std::string& line, size_t& pos, std::string& cell) {
  if (pos >= line.size()) return false;
  cell.clear();
  bool quoted = false;
  while (pos < line.size()) {
    char c = line[pos++];
    // For the line a,"b,c",d the cells are a, then b,c, then d; the comma inside quotes is kept.
    if (!quoted && (c == ',' || c == '\t')) return true;
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    cell += c;
  }
  // An unquoted end of line still yields a cell and true; the next call then sees pos at the end
  // and returns false.
  return !quoted;
}


std::vector<std::string> SplitCsvLine(const std::string& line) {
  std::vector<std::string> cells;
  size_t pos = 0;
  std::string cell;
  while (pos < line.size()) {
    const bool more = GetCsvCell(line, pos, cell);
    // The cell is kept even when the line ended inside quotes.
    cells.push_back(cell);
    if (!more) break;
  }
  return cells;
}

bool ParseCsvInt(const std::string& cell, int32_t& out) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  size_t i = 0;
  while (i < cell.size() && blank(cell[i])) ++i;
  bool negative = false;
  if (i < cell.size() && (cell[i] == '-' || cell[i] == '+')) {
    negative = cell[i] == '-';
    ++i;
  }
  if (i >= cell.size() || cell[i] < '0' || cell[i] > '9') return false;
  int64_t value = 0;
  for (; i < cell.size() && cell[i] >= '0' && cell[i] <= '9'; ++i) {
    value = value * 10 + (cell[i] - '0');
    // Stopping just above INT32_MAX + 1 keeps long digit runs from overflowing and still lets
    // "-2147483648" through; "2147483648" passes here but fails the range check below.
    if (value > int64_t {INT32_MAX} + 1) return false;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return false;
  out = static_cast<int32_t>(value);
  return true;
}

}  // namespace Qor
