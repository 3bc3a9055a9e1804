// Arbitrary bytes as names a game gives: the path resolution of the game folder (reads and
// writes), absolute paths and archive keys, the rule for names scripts may use, the plug-in
// library name, lower-casing and the Shift-JIS conversions. Nothing may read outside the bytes,
// and nothing that resolves may lie outside the game folder (the plug-ins folder for plug-ins).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <string>

#include "game/Core/Path.h"
#include "game/Core/PluginRegistry.h"
#include "game/SubSystem/script/objects/FileOperations.h"
#include "platform/files/GameFiles.h"
#include "platform/text/Cp932.h"
#include "tests/fuzz/FuzzFolder.h"

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QorFuzz::Folder folder = [] {
    QorFuzz::Folder made("paths");
    // A few entries to resolve against, one of them a link that leads out of the folder, and a
    // Japanese pair that differs only by case: one named by the program (UTF-8), one in Shift-JIS
    // bytes.
    Qor::Platform::CreateDirectories("Data/Map/");
    Qor::Platform::WriteWholeFileAtomic("Data/Map/Map001.map", "m", 1);
    Qor::Platform::WriteWholeFileAtomic("\x83\x5C\x83\x89.txt", "s", 1);
    Qor::Platform::WriteWholeFileAtomic("\x82\xA0\x41.txt", "A", 1);
    Qor::Platform::FinishPendingWrites();
    QorFuzz::WriteFile(made.path + "\x82\xA0\x61.txt", reinterpret_cast<const uint8_t*>("a"), 1);
    (void)!symlink("/etc", (made.path + "out").c_str());
    Qor::CPluginRegistry::SetPluginFolder("/opt/qor/Plugins");
    return made;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string& root = folder.path;

  Qor::Platform::IsInsideGameRoot(text);
  if (auto native = Qor::Platform::ResolveExisting(text)) {
    if (!StartsWith(*native, root)) std::abort();
  }
  if (auto native = Qor::Platform::ResolveForWrite(text)) {
    if (!StartsWith(*native, root)) std::abort();
  }
  Qor::Platform::FoldCaseCp932(text);

  std::string absolute = text;
  Qor::MakeAbsolutePath(absolute);
  std::string key = text;
  Qor::MakeArchiveKey(key);
  Qor::ToLower(key);
  Qor::IsStreamedType(text);
  IsUnsafeFileName(text);
  IsAcceptableFileName(text);
  EndsWithSeparator(text);

  const std::string library = Qor::CPluginRegistry::LibraryPathFor(text);
  if (!library.empty()) {
    const std::string plugins = "/opt/qor/Plugins/";
    if (!StartsWith(library, plugins) || library.find('/', plugins.size()) != std::string::npos) std::abort();
  }

  const std::string utf8 = Qor::Platform::Cp932ToUtf8(text);
  std::string back;
  Qor::Platform::Utf8ToCp932(utf8, back);
  Qor::Platform::IsValidUtf8(text);
  return 0;
}
