/*
 * Script file operations on names relative to the program folder. Every name first goes through
 * Refused. Refused turns away an empty name, a name with "..", any of : < > ", a '|' that is not
 * the second byte of a CP932 double-byte character, or a leading slash or backslash, and it prints
 * each refused name that is not empty. Copy, move and rename build their targets from the part of
 * the source after its last "/".
 */
#include "game/SubSystem/script/objects/FileOperations.h"

#include "game/Core/File.h"
#include "game/Core/GDebug.h"
#include "game/Core/QorHelp.h"
#include "platform/files/GameFiles.h"
#include "platform/text/Cp932.h"

namespace {

bool Refused(const std::string& name) {
  if (IsAcceptableFileName(name)) return false;
  // An empty name is refused without a message.
  if (!name.empty()) Qor::DebugPrintf("Script file name refused: %s\n", name.c_str());
  return true;
}

// The part of a path after its last "/" ("/" is never the second byte of a double-byte
// character), or nothing when it has none.
bool AfterLastSlash(const std::string& path, std::string& tail) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  tail = path.substr(slash + 1);
  return true;
}

}  // namespace

bool IsUnsafeFileName(const std::string& name) {
  // None of these bytes can be the second byte of a double-byte character.
  if (name.find("..") != std::string::npos) return true;
  if (name.find_first_of(":<>\"") != std::string::npos) return true;
  for (size_t i = 0; i < name.size(); ++i) {
    // Skipping the trail byte keeps a double-byte character whose second byte equals '|' from
    // being taken as a pipe. A lead byte at the very end is checked on its own.
    if (Qor::Platform::IsCp932LeadByte(name[i]) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (name[i] == '|') return true;
  }
  return false;
}

bool IsAcceptableFileName(const std::string& name) {
  if (name.empty() || IsUnsafeFileName(name)) return false;
  return name[0] != '/' && name[0] != '\\';
}

std::string ProgramFolder() {
  // The folder of the help singleton is used when it exists, the platform's game root otherwise.
  if (const Qor::CQorHelp* holder = Qor::CQorHelp::GetSingleton()) return holder->GetProgramFolder();
  return Qor::Platform::GetGameRoot();
}

bool EndsWithSeparator(const std::string& name) {
  bool separator = false;
  for (size_t i = 0; i < name.size(); ++i) {
    // Reset at every character, so only a final single-byte slash or backslash counts. A trail
    // byte that equals '\\' at the end gives false.
    separator = false;
    if (Qor::Platform::IsCp932LeadByte(name[i]) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    separator = name[i] == '\\' || name[i] == '/';
  }
  return separator;
}

bool ScriptDeleteFile(const std::string& name) {
  if (Refused(name)) return false;
  const std::string path = ProgramFolder() + name;
  // As the Windows call does, a read-only file is not deleted.
  if (Qor::Platform::IsReadOnlyFile(path)) return false;
  return Qor::Platform::DeleteGameFile(path);
}

bool ScriptCopyFile(const std::string& source, const std::string& destination) {
  if (Refused(source) || Refused(destination)) return false;
  std::string target = destination;
  // A destination ending in a separator names a folder, and the source's file name is added to it.
  // A source with no "/", such as "a.txt", makes the copy fail.
  if (EndsWithSeparator(destination)) {
    std::string tail;
    if (!AfterLastSlash(source, tail)) return false;
    target += tail;
  }
  return Qor::Platform::CopyGameFile(ProgramFolder() + source, ProgramFolder() + target, true);
}

bool ScriptMoveFile(const std::string& source, const std::string& folder) {
  if (Refused(source) || Refused(folder)) return false;
  std::string tail;
  if (!AfterLastSlash(source, tail)) return false;
  std::string target = folder;
  // A folder without a separator gets a backslash: "save" and the tail "a.dat" give "save\a.dat".
  if (!EndsWithSeparator(target)) target += '\\';
  target += tail;
  return Qor::Platform::MoveGameFile(ProgramFolder() + source, ProgramFolder() + target);
}

bool ScriptRenameFile(const std::string& oldName, const std::string& newName) {
  if (Refused(oldName) || Refused(newName)) return false;
  const size_t slash = oldName.rfind('/');
  if (slash == std::string::npos) return false;
  // The new name keeps the old name's folder up to its last "/". For example "save/a.dat" and
  // "b.dat" give "save/b.dat", while an old name with only backslashes fails.
  const std::string target = oldName.substr(0, slash + 1) + newName;
  return Qor::Platform::MoveGameFile(ProgramFolder() + oldName, ProgramFolder() + target);
}

bool ScriptFileExists(const std::string& name) {
  if (Refused(name)) return false;
  return Qor::CFile::Exists(ProgramFolder() + name);
}
