// Arbitrary bytes as the settings files: the input is "System.ini" (plug-in lists, title, data
// archives) and "Game.ini" (display, sizes, cache limit, the four key configurations). Every
// value is read into its field within its range; archive names stay inside the game folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/Core/Archive.h"
#include "game/Core/Common.h"
#include "game/Core/File.h"
#include "game/Core/Path.h"
#include "tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QorFuzz::Folder folder("settings");
  for (const char* name : {"System.ini", "Game.ini"}) QorFuzz::WriteFile(folder.path + name, data, size);
  {
    CCommon common;
    int loaded = 0;
    auto loader = [&loaded](const std::string& path, const std::string&) {
      if (path.empty()) std::abort();
      ++loaded;
      return std::string();
    };
    for (auto kind : {PluginKind::Graphics, PluginKind::Sound, PluginKind::Video}) common.SetPluginLoader(kind, loader);
    common.ReadPluginLists(Qor::MakePath(Qor::FolderKind::Root, "System.ini"));
    common.ReadSystemIni(Qor::MakePath(Qor::FolderKind::Root, "System.ini"));
    common.ReadGameIni(Qor::MakePath(Qor::FolderKind::Root, "Game.ini"));
  }
  Qor::ResetArchives();
  return 0;
}
