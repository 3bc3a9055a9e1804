// Files that scripts name: the file operations of the interpreter (delete, copy, move, rename,
// exists), save files and shared variable files. Every name is taken relative to the program
// folder (the game folder) and must stay inside it.
#pragma once

#include <string>

// A name that contains "..", ":", "|", "<", ">" or a double quote. A "|" that is the second
// byte of a double-byte character is part of that character, not a bar.
bool IsUnsafeFileName(const std::string& name);
// A name scripts may use: not empty, not unsafe, and not absolute (no leading separator).
bool IsAcceptableFileName(const std::string& name);

// The folder that script file names are relative to, with its trailing separator.
std::string ProgramFolder();

// Whether the name's last character is a backslash or a slash (a trail byte 0x5C of a
// double-byte character is not a backslash).
bool EndsWithSeparator(const std::string& name);

// The interpreter's file operations; each refuses empty and unacceptable names (false, the
// disk untouched) and reports the system call's success.
// Deletes a file; a read-only file stays, as on Windows.
bool ScriptDeleteFile(const std::string& name);
// Copies a file, never over an existing one. A destination that ends with a separator is a
// folder: the part of the source after its last "/" is appended (the source then needs one).
bool ScriptCopyFile(const std::string& source, const std::string& destination);
// Moves a file into a folder, keeping the part of the source after its last "/" (the source
// needs one). An existing destination is refused.
bool ScriptMoveFile(const std::string& source, const std::string& folder);
// Renames a file in its folder: the new name replaces what follows the old path's last "/"
// (the old path needs one). An existing destination is refused.
bool ScriptRenameFile(const std::string& oldName, const std::string& newName);
// True for an entry of a mounted archive or a file or folder on disk.
bool ScriptFileExists(const std::string& name);
