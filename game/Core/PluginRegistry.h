// The plug-in registries: one per kind (graphics, sound, video), filled at start-up from the
// lists of "System.ini" and emptied at shut-down. Each maps a file type (the lower-case
// extension without its dot) to the plug-in that registered it; the media loaders ask it for a
// new plug-in instance per opened file.
//
// Plug-ins are shared libraries in the "Plugins" folder beside the executable: a name such as
// "LumvidPlugin.dll" from "System.ini" stands for "LumvidPlugin.so" there. Only the name's last
// component counts, so a game can never have native code loaded from anywhere else.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "game/Core/Common.h"
#include "interfaces/IPlugin.h"

namespace Qor {

class CPluginRegistry {
public:
  // The registry of a kind (process-wide).
  static CPluginRegistry& Get(PluginKind kind);

  // The folder plug-in libraries are loaded from: the executable's folder + "Plugins" unless
  // set (tests set their own; an empty text restores the default).
  static void SetPluginFolder(const std::string& folder);
  static std::string GetPluginFolder();
  // The library that stands for a plug-in path of "System.ini" (the game root + "Plugins\\" +
  // the value): the plug-in folder + the last component's base name + ".so". Empty when the
  // path names no file.
  static std::string LibraryPathFor(const std::string& path);

  // The file type of a name: the text after its last ".", empty without one.
  static std::string FileTypeOf(const std::string& name);

  // Loads the plug-in library that stands for path and registers it. Returns the file type it
  // registered, or empty text on failure. A library that loads stays loaded until UnloadAll,
  // even when its exports are missing. format: the container type of a video plug-in.
  std::string LoadPlugin(const std::string& path, const std::string& format = std::string());
  // Forgets every registration and unloads every library of the kind (every object the
  // plug-ins made must be gone by then).
  void UnloadAll();

  // A new instance (count one) of the plug-in registered for a file type (any letter case),
  // or null when none is registered or it makes none.
  IQorInterface* CreateInstance(const std::string& type) const;
  bool IsRegistered(const std::string& type) const;
  // The information record and (video) the format text registered for a type.
  bool GetInfo(const std::string& type, PluginInfo* out) const;
  std::string GetFormat(const std::string& type) const;
  size_t GetLibraryCount() const;

private:
  CPluginRegistry() = default;

  mutable std::mutex m_mutex;
  std::vector<void*> m_libraries;  // in load order
  std::map<std::string, CreatePluginInstanceFunc> m_creators;
  std::map<std::string, PluginInfo> m_infos;
  std::map<std::string, std::string> m_formats;
};

// Installs the three registries' loaders in the settings reader, so that reading the plug-in
// lists of "System.ini" loads the plug-ins.
void InstallPluginLoaders(CCommon& common);

// Shut-down: unloads the plug-ins of all three kinds.
void UnloadAllPlugins();

}  // namespace Qor
