#include "game/Core/QorHelp.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/Core/File.h"
#include "game/Core/GDebug.h"
#include "game/Core/Input.h"
#include "game/Core/SystemTexts.h"
#include "interfaces/IQorD3D.h"
#include "interfaces/IQorDI.h"
#include "interfaces/IQorDS.h"
#include "interfaces/IQorStd.h"
#include "interfaces/IQorWin.h"
#include "platform/dialog/MessageBox.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/files/DiskFile.h"

namespace Qor {
namespace {

// File names by module index, each in a 32-byte slot.
constexpr char kModuleFileNames[MODULE_COUNT][32] = {
    "QorStd6.so", "QorWin6.so", "QorD3D6.so", "QorDS6.so", "QorDI6.so",
};

// A module folder this long (with the file name) is not used; the bare name is tried instead.
constexpr size_t kModulePathLimit = 4094;

void ShowStartError(const char* text) {
  Platform::ShowMessageBox(Texts::kErrorTitle, text, Platform::MessageBoxIcon::Warning);
}

// A base-10 number at the start of a version part, as the C library reads it (no digits: 0).
long VersionNumber(const std::string& part) {
  return std::strtol(part.c_str(), nullptr, 10);
}

// "6.8.0.x" with x of 0 or more; fewer than four parts are refused.
bool IsAcceptedVersion(const char* text) {
  std::vector<std::string> parts(1);
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '.')
      parts.emplace_back();
    else
      parts.back() += *p;
  }
  if (parts.size() < 4) return false;
  return VersionNumber(parts[0]) == 6 && VersionNumber(parts[1]) == 8 && VersionNumber(parts[2]) == 0 &&
         VersionNumber(parts[3]) >= 0;
}

std::string WithTrailingSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string CQorHelp::DefaultModuleFolder() { return Platform::GetExecutableFolder() + "System"; }

const char* CQorHelp::GetModuleFileName(int index) {
  return index >= 0 && index < MODULE_COUNT ? kModuleFileNames[index] : "";
}

CQorHelp::CQorHelp(const std::string& programFolder) : CQorHelp(programFolder, DefaultModuleFolder()) {}

CQorHelp::CQorHelp(const std::string& programFolder, const std::string& moduleFolder)
    : m_programFolder(WithTrailingSlash(programFolder)), m_moduleFolder(moduleFolder) {}

CQorHelp::~CQorHelp() {
  m_effect.Reset();
  if (m_d3d) {
    m_d3d->ReleaseDevice();
    m_d3d.Reset();
  }
  if (m_ds) {
    m_ds->Uninitialize();
    m_ds.Reset();
  }
  m_input.reset();
  m_win.Reset();
  m_std.Reset();
  // Every module object is gone by now: the libraries go last.
  for (ModuleEntry& entry : m_modules) UnloadModule(entry);
}

void CQorHelp::UnloadModule(ModuleEntry& entry) {
  Platform::UnloadDynamicLibrary(entry.library);
  entry.library = nullptr;
  entry.createObject = nullptr;
}

bool CQorHelp::IsModuleLoaded(int index) const {
  return index >= 0 && index < MODULE_COUNT && m_modules[index].library != nullptr;
}

IQorInterface* CQorHelp::LoadModule(int index) {
  if (index < 0 || index >= MODULE_COUNT) return nullptr;
  ModuleEntry& entry = m_modules[index];
  if (entry.createObject != nullptr) return entry.createObject(&IID_QorModule);

  const std::string name = kModuleFileNames[index];
  std::string path;
  if (!m_moduleFolder.empty() && m_moduleFolder.size() + name.size() < kModulePathLimit) {
    path = m_moduleFolder;
    if (path.back() != '/') path += '/';
    path += name;
  } else {
    path = name;
  }

  entry.library = Platform::LoadDynamicLibrary(path);
  if (entry.library == nullptr) return nullptr;

  auto getVersion = reinterpret_cast<GetDLLVersionFunc>(Platform::FindLibrarySymbol(entry.library, "GetDLLVersion"));
  if (getVersion == nullptr) {
    UnloadModule(entry);
    return nullptr;
  }
  // The module writes its text into 16 bytes; the last byte stays a terminator whatever it wrote.
  char version[17] = {};
  getVersion(version);
  version[16] = '\0';
  if (!IsAcceptedVersion(version)) {
    UnloadModule(entry);
    return nullptr;
  }

  entry.createObject = reinterpret_cast<CreateObjectFunc>(Platform::FindLibrarySymbol(entry.library, "CreateObject"));
  if (entry.createObject == nullptr) {
    UnloadModule(entry);
    return nullptr;
  }
  return entry.createObject(&IID_QorModule);
}

bool CQorHelp::StartModules() {
  IQorInterface* root = LoadModule(MODULE_STD);
  if (root == nullptr) {
    ShowStartError(Texts::kQorOutdated);
    return false;
  }
  m_std.Adopt(static_cast<IQorStd*>(root));

  root = LoadModule(MODULE_D3D);
  if (root == nullptr) {
    ShowStartError(Texts::kGraphicsFailed);
    return false;
  }
  m_d3d.Adopt(static_cast<IQorD3D*>(root));

  root = LoadModule(MODULE_WIN);
  if (root == nullptr) {
    ShowStartError(Texts::kQorNotInstalled);
    return false;
  }
  m_win.Adopt(static_cast<IQorWin*>(root));

  root = LoadModule(MODULE_DS);
  if (root == nullptr) {
    ShowStartError(Texts::kQorNotInstalled);
    return false;
  }
  m_ds.Adopt(static_cast<IQorDS*>(root));

  root = LoadModule(MODULE_DI);
  if (root == nullptr) {
    ShowStartError(Texts::kQorNotInstalled);
    return false;
  }
  // The input object takes over the root's one reference.
  m_input.reset();
  m_input = std::make_unique<CInput>(static_cast<IQorDI*>(root));
  if (!m_input->Init(nullptr)) {
    ShowStartError(Texts::kInputFailed);
    return false;
  }
  return true;
}

void CQorHelp::StartDirectSound() {
  if (m_ds) m_ds->Initialize(GetMainWindow());
}

void CQorHelp::SetEffect(ID3DEffect* effect) { m_effect = effect; }

void CQorHelp::AttachRoot(int index, IQorInterface* root) {
  switch (index) {
    case MODULE_STD:
      m_std = static_cast<IQorStd*>(root);
      break;
    case MODULE_WIN:
      m_win = static_cast<IQorWin*>(root);
      break;
    case MODULE_D3D:
      m_d3d = static_cast<IQorD3D*>(root);
      break;
    case MODULE_DS:
      m_ds = static_cast<IQorDS*>(root);
      break;
    default:
      break;
  }
}

void CQorHelp::LoadEffect(const std::string& path) {
  CFile file;
  if (!file.Open(path)) {
    DebugPrintf("%s", Texts::kNoShader);
    return;
  }
  // Line by line, each followed by "\n"; an empty line ends the text as the end of data does.
  std::string text;
  std::string line;
  while (file.ReadLine(line) != 0) {
    text += line;
    text += '\n';
  }
  if (text.empty() || !m_d3d) return;
  m_effect.Adopt(m_d3d->CreateEffect(text.c_str()));
}

}  // namespace Qor
