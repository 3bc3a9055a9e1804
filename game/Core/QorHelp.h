// The engine-module holder: knows the game folder, loads the five engine modules from the
// "System" folder beside the executable, checks their version, makes their root objects and
// keeps them (and the input object, and the shared effect) until the end of the run. Every
// other part of the program reaches a module through it.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "game/Core/Singleton.h"
#include "interfaces/QorModule.h"
#include "interfaces/QorPtr.h"

namespace Qor {

class IQorStd;
class IQorD3D;
class IQorWin;
class IQorDS;
class ID3DEffect;
class CInput;

// Indices of the module table.
enum ModuleIndex : int {
  MODULE_STD = 0,  // QorStd6
  MODULE_WIN = 1,  // QorWin6
  MODULE_D3D = 2,  // QorD3D6
  MODULE_DS = 3,   // QorDS6
  MODULE_DI = 4,   // QorDI6
  MODULE_COUNT = 5,
};

class CQorHelp : public singleton<CQorHelp> {
public:
  // programFolder: the game folder (a native folder; a trailing "/" is added when missing).
  // The modules come from the executable's own folder + "System".
  explicit CQorHelp(const std::string& programFolder);
  // The same with another module folder (tests).
  CQorHelp(const std::string& programFolder, const std::string& moduleFolder);
  // Releases the effect, the device, the sound device, the input object and the module roots,
  // then unloads every module library.
  virtual ~CQorHelp();

  // A new root object (count 1) of the module at the index, loading and checking the library
  // the first time; null when the file or an export is missing, the version is refused or
  // the module makes no root.
  IQorInterface* LoadModule(int index);

  // Loads the five modules in the program's order and keeps their roots; makes and initialises
  // the input object. On the first failure a message box names the problem and false returns.
  bool StartModules();

  // Opens the sound device for the main window (the result is not consulted).
  void StartDirectSound();

  // Reads the effect file (archives first, then the disk) and has the Direct3D module make the
  // shared effect from its text. A missing file is logged and leaves no effect.
  void LoadEffect(const std::string& path);

  // The game folder, ending with "/".
  const std::string& GetProgramFolder() const { return m_programFolder; }
  // The folder the modules are loaded from (without a trailing separator).
  const std::string& GetModuleFolder() const { return m_moduleFolder; }
  // The file name of a module ("QorStd6.so" ...), empty for another index.
  static const char* GetModuleFileName(int index);
  // The default module folder: the executable's folder + "System".
  static std::string DefaultModuleFolder();

  IQorStd* GetStd() const { return m_std.Get(); }
  IQorD3D* GetD3D() const { return m_d3d.Get(); }
  IQorWin* GetWin() const { return m_win.Get(); }
  IQorDS* GetDS() const { return m_ds.Get(); }
  CInput* GetInput() const { return m_input.get(); }
  ID3DEffect* GetEffect() const { return m_effect.Get(); }
  // Keeps an effect (a reference is added) or none.
  void SetEffect(ID3DEffect* effect);

  // The main window (the program's SDL_Window, opaque here), set when it is created.
  void* GetMainWindow() const { return m_mainWindow.load(); }
  void SetMainWindow(void* window) { m_mainWindow.store(window); }
  // "FullScreen" of "Game.ini", toggled by Alt+Enter.
  bool IsFullScreen() const { return m_fullScreen.load(); }
  void SetFullScreen(bool fullScreen) { m_fullScreen.store(fullScreen); }
  // "TextureDepth" of "Game.ini": textures are made 16-bit (A4R4G4B4) when set.
  bool Is16BitTexture() const { return m_texture16Bit.load(); }
  void Set16BitTexture(bool use16bit) { m_texture16Bit.store(use16bit); }

  // Whether the library at an index is loaded (tests).
  bool IsModuleLoaded(int index) const;

  // Keeps a root object made elsewhere as the root of the module at the index (MODULE_STD,
  // MODULE_WIN, MODULE_D3D or MODULE_DS; a reference is added, null lets the root go). Tests
  // drive the program's areas with one real or stand-in module this way, without the others.
  void AttachRoot(int index, IQorInterface* root);

private:
  struct ModuleEntry {
    void* library = nullptr;
    CreateObjectFunc createObject = nullptr;
  };

  void UnloadModule(ModuleEntry& entry);

  std::string m_programFolder;
  std::string m_moduleFolder;
  std::array<ModuleEntry, MODULE_COUNT> m_modules{};

  QorPtr<IQorD3D> m_d3d;
  QorPtr<IQorStd> m_std;
  QorPtr<IQorWin> m_win;
  QorPtr<IQorDS> m_ds;
  std::unique_ptr<CInput> m_input;
  QorPtr<ID3DEffect> m_effect;

  std::atomic<bool> m_texture16Bit{false};
  std::atomic<void*> m_mainWindow{nullptr};
  std::atomic<bool> m_fullScreen{false};
};

}  // namespace Qor
