// Paths and the small string helpers of the game files.
//
// The program builds Windows-style paths: the game root (an absolute native folder such as
// "/home/u/game/") followed by backslash-separated names ("Data\\Map\\x.map"). The platform
// layer resolves them case-insensitively and keeps them inside the game folder. Texts are
// Shift-JIS bytes: every scan steps over the second byte of a double-byte character, so a trail
// byte 0x5C is never taken for a separator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Qor {

// The folders MakePath puts between the game root and a name.
enum class FolderKind : int {
  Root = 0,        // "\\" (so the game root is followed by a doubled separator)
  Image = 1,       // "img\\"
  Image2 = 2,      // "img\\"
  Data = 3,        // "Data\\"
  Map = 4,         // "Data\\Map\\"
  Anim = 5,        // "Data\\Anim\\"
  Transition = 6,  // "Transition\\"
  Plugins = 7,     // "Plugins\\"
  Packages = 8,    // "Packages\\"
  Musics = 9,      // "Musics\\"
};

// Game root + the kind's folder text + name, concatenated as they are. The game root is the
// platform layer's (Qor::Platform::GetGameRoot). A kind outside the ten values adds nothing.
std::string MakePath(FolderKind kind, const std::string& name);

// The data root: relative data paths are made absolute against it, and the archive key of an
// absolute path is what follows it. It is the game folder; empty until start-up (or the first
// archive mount) sets it.
void SetDataRoot(const std::string& root);
std::string GetDataRoot();

// Turns every "/" into "\\" (stepping over double-byte characters) and, unless the path
// begins with "\\" or has a drive colon, puts the data root in front. Paths shorter than two
// bytes stay as they are.
void MakeAbsolutePath(std::string& path);

// Turns a path into the name an archive entry has: separators as above; an absolute path
// loses as many leading bytes as the data root has, then one leading "\\". The caller
// lower-cases the result.
void MakeArchiveKey(std::string& path);

// A copy with single-byte ASCII capitals lowered; both bytes of every double-byte character
// stay as they are.
std::string ToLower(const std::string& text);

// Media played as streams (read piece by piece from the disk), and types kept in the file
// cache. A path is of a type when one of its extension spellings (lower case, capitalised,
// upper case) occurs anywhere in it.
bool IsStreamedType(const std::string& path);
bool IsCachedType(const std::string& path);

// Replaces every occurrence, left to right; inserted text is never searched again.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with);

// Shift-JIS <-> wide text (code page 932, never the process locale). The result ends at the
// first NUL of the converted text; characters without a form become replacement characters.
std::wstring ToWide(const std::string& text);
std::string ToNarrow(const std::wstring& text);

// Makes every missing folder of a game path that names a folder (the part after its last
// separator is not a folder and is left alone). False when the path is empty, has no
// separator, leaves the game folder, or a component cannot be made or is not a folder.
bool CreateDirectories(const std::string& folder);

// The cell splitter of CSV tables: the cell that begins at pos. Outside double quotes a comma
// or a tab ends the cell (pos moves past it); a double quote toggles quoting and is dropped.
// False when pos is at the end of the line, or when the line ends inside quotes (the cell
// then holds what was gathered).
bool GetCsvCell(const std::string& line, size_t& pos, std::string& cell);
// The cells of a line: none for an empty line; a separator at the very end adds no cell.
std::vector<std::string> SplitCsvLine(const std::string& line);
// A number cell of a CSV table: leading white space skipped, an optional sign and the digits up
// to the first other character (the rest is ignored). False when the cell does not begin so or
// the number does not fit in 32 bits.
bool ParseCsvInt(const std::string& cell, int32_t& out);

}  // namespace Qor
