#include "game/Core/PluginRegistry.h"

#include <cstring>

#include "game/Core/Path.h"
#include "game/Core/ProcessState.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/files/DiskFile.h"
#include "platform/text/Cp932.h"

namespace Qor {
namespace {

struct PluginFolder {
  std::mutex mutex;
  std::string folder;
};

PluginFolder& GetPluginFolderState() {
  static PluginFolder state;
  return state;
}

void ResetPlugins() {
  UnloadAllPlugins();
  CPluginRegistry::SetPluginFolder("");
}
const ProcessStateEntry kPluginsEntry{"plug-in registries", &ResetPlugins};

}  // namespace

CPluginRegistry& CPluginRegistry::Get(PluginKind kind) {
  static CPluginRegistry registries[3];
  int index = static_cast<int>(kind);
  if (index < 0 || index > 2) index = 0;
  return registries[index];
}

void CPluginRegistry::SetPluginFolder(const std::string& folder) {
  PluginFolder& state = GetPluginFolderState();
  std::lock_guard lock(state.mutex);
  state.folder = folder;
}

std::string CPluginRegistry::GetPluginFolder() {
  PluginFolder& state = GetPluginFolderState();
  std::lock_guard lock(state.mutex);
  if (!state.folder.empty()) return state.folder;
  return Platform::GetExecutableFolder() + "Plugins";
}

std::string CPluginRegistry::LibraryPathFor(const std::string& path) {
  // The last component: after the last separator that is not the second byte of a
  // double-byte character.
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (Platform::IsCp932LeadByte(path[i])) {
      ++i;
      continue;
    }
    if (path[i] == '\\' || path[i] == '/') start = i + 1;
  }
  std::string base = path.substr(start);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  if (base.empty() || base == "." || base == "..") return std::string();
  // A lead byte pairs with whatever follows, so a "/" may still sit inside the base as the
  // second byte of a pair: no library file can be named so, and the name must never reach
  // into a folder below the plug-ins.
  if (base.find('/') != std::string::npos || base.find('\0') != std::string::npos) return std::string();

  std::string folder = GetPluginFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + base + ".so";
}

std::string CPluginRegistry::FileTypeOf(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string CPluginRegistry::LoadPlugin(const std::string& path, const std::string& format) {
  std::string library = LibraryPathFor(path);
  if (library.empty()) return std::string();
  Platform::LibraryHandle handle = Platform::LoadDynamicLibrary(library);
  if (handle == nullptr) return std::string();

  std::lock_guard lock(m_mutex);
  m_libraries.push_back(handle);
  auto create = reinterpret_cast<CreatePluginInstanceFunc>(Platform::FindLibrarySymbol(handle, "CreatePluginInstance"));
  auto getInfo = reinterpret_cast<GetPluginInfoFunc>(Platform::FindLibrarySymbol(handle, "GetPluginInfo"));
  if (create == nullptr || getInfo == nullptr) return std::string();

  PluginInfo info;
  std::memset(&info, 0, sizeof info);
  getInfo(&info);
  // The extension field may fill all 16 bytes: it ends there even without a NUL.
  std::string type = ToLower(std::string(info.extension, strnlen(info.extension, sizeof info.extension)));
  // A plug-in without an extension could never be asked for by a file type; registering it
  // would take over every file name without a dot.
  if (type.empty()) return std::string();
  info.description[sizeof info.description - 1] = '\0';

  m_infos[type] = info;
  m_formats[type] = format;
  m_creators[type] = create;
  return type;
}

void CPluginRegistry::UnloadAll() {
  std::vector<void*> libraries;
  {
    std::lock_guard lock(m_mutex);
    m_creators.clear();
    m_infos.clear();
    m_formats.clear();
    libraries.swap(m_libraries);
  }
  for (void* library : libraries) Platform::UnloadDynamicLibrary(library);
}

IQorInterface* CPluginRegistry::CreateInstance(const std::string& type) const {
  CreatePluginInstanceFunc create = nullptr;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_creators.find(ToLower(type));
    if (it == m_creators.end()) return nullptr;
    create = it->second;
  }
  IQorInterface* out = nullptr;
  IQorInterface* result = create(&out);
  return out != nullptr ? out : result;
}

bool CPluginRegistry::IsRegistered(const std::string& type) const {
  std::lock_guard lock(m_mutex);
  return m_creators.count(ToLower(type)) != 0;
}

bool CPluginRegistry::GetInfo(const std::string& type, PluginInfo* out) const {
  std::lock_guard lock(m_mutex);
  auto it = m_infos.find(ToLower(type));
  if (it == m_infos.end()) return false;
  if (out != nullptr) *out = it->second;
  return true;
}

std::string CPluginRegistry::GetFormat(const std::string& type) const {
  std::lock_guard lock(m_mutex);
  auto it = m_formats.find(ToLower(type));
  return it == m_formats.end() ? std::string() : it->second;
}

size_t CPluginRegistry::GetLibraryCount() const {
  std::lock_guard lock(m_mutex);
  return m_libraries.size();
}

void InstallPluginLoaders(CCommon& common) {
  for (PluginKind kind : {PluginKind::Graphics, PluginKind::Sound, PluginKind::Video}) {
    common.SetPluginLoader(kind, [kind](const std::string& path, const std::string& format) {
      return CPluginRegistry::Get(kind).LoadPlugin(path, kind == PluginKind::Video ? format : std::string());
    });
  }
}

void UnloadAllPlugins() {
  for (PluginKind kind : {PluginKind::Graphics, PluginKind::Sound, PluginKind::Video}) {
    CPluginRegistry::Get(kind).UnloadAll();
  }
}

}  // namespace Qor
