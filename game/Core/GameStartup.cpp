#include "game/Core/GameStartup.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "game/Core/CommandLine.h"
#include "game/Core/Common.h"
#include "game/Core/GDebug.h"
#include "game/Core/GMain.h"
#include "game/Core/Input.h"
#include "game/Core/Morrow32.h"
#include "game/Core/Path.h"
#include "game/Core/QorHelp.h"
#include "game/Core/SystemTexts.h"
#include "interfaces/IQorD3D.h"
#include "platform/dialog/MessageBox.h"
#include "platform/files/DiskFile.h"
#include "platform/files/GameFiles.h"
#include "platform/window/Window.h"

namespace Qor {
namespace {

// The build's revision text.
constexpr const char* kRevisionText = "$Rev: 1063 $";

constexpr const char* kDebugMarker = "debugmodedeath";

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// A trace of the program's whole-file writes for those who check that its saves reach the disk
// in a safe order: QOR_WRITE_TRACE names a file that gets one line a step of every write, and one
// line a flush ("flush"), each as "<step> <thread id> <file>". QOR_FLUSH_DELAY_MS makes every
// flush that much slower, as a busy disk would. Both end with the program's files, once every
// write has landed.
class WriteTrace {
public:
  WriteTrace() {
    const char* path = std::getenv("QOR_WRITE_TRACE");
    if (path != nullptr && *path != '\0') m_fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const char* delay = std::getenv("QOR_FLUSH_DELAY_MS");
    const int ms = delay != nullptr ? std::atoi(delay) : 0;
    if (m_fd < 0 && ms <= 0) return;
    Platform::SetFileFlush([this, ms](int fd) {
      char file[4096] = {};
      const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), file, sizeof file - 1);
      Note("flush", length > 0 ? std::string(file, static_cast<size_t>(length)) : std::string());
      if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return ::fsync(fd);
    });
    Platform::SetWriteObserver([this](Platform::WriteStep step, const std::string& file) {
      static constexpr const char* kNames[] = {"queued", "temp-written", "file-flushed", "renamed", "folder-flushed"};
      Note(kNames[static_cast<int>(step)], file);
    });
  }
  ~WriteTrace() {
    Platform::SetWriteObserver(nullptr);
    Platform::SetFileFlush(nullptr);
    if (m_fd >= 0) ::close(m_fd);
  }
  WriteTrace(const WriteTrace&) = delete;
  WriteTrace& operator=(const WriteTrace&) = delete;

private:
  void Note(const char* step, const std::string& file) const {
    if (m_fd < 0) return;
    const std::string line = std::string(step) + " " + std::to_string(::gettid()) + " " + file + "\n";
    Platform::WriteAll(m_fd, line.data(), line.size());
  }

  int m_fd = -1;
};

// Start-up from "System.ini" on; returns the exit code when start-up fails, or runs the loop.
int StartAndRun(const GameRegistration& registration, const CommandLineOptions& options, CQorHelp& holder,
                CCommon& common, CGMain& window, CTavDebugger& debugger) {
  common.debugMode = options.debug;
  if (options.disableFullScreen) common.fullScreenAllowed = false;
  // A request to end the program while a debug-mode box was up ends it here, in order.
  if (!SettleDebugMode(common, debugger, Platform::GetExecutableFolder())) return 0;

  if (registration.registerPluginLoaders) registration.registerPluginLoaders(common);
  const std::string systemIni = MakePath(FolderKind::Root, "System.ini");
  common.ReadPluginLists(systemIni);
  std::string title = common.ReadSystemIni(systemIni);

  // The data root is the game folder, whatever options the command line carried.
  SetDataRoot(holder.GetProgramFolder());

  if (!holder.StartModules()) return 1;

  common.ReadGameIni(MakePath(FolderKind::Root, "Game.ini"));
  holder.SetFullScreen(common.moduleHolderSettings.fullScreen);
  holder.Set16BitTexture(common.moduleHolderSettings.texture16Bit != 0);
  if (CInput* input = holder.GetInput()) input->SetKeyConfig(common.keyConfig);
  if (!common.fullScreenAllowed) holder.SetFullScreen(false);

  CGDebug* log = CGDebug::GetSingleton();
  log->Printf("Tav Revision: %d\n", ParseRevision(kRevisionText));
  log->Printf("Screen mode: %s\n", holder.IsFullScreen() ? "FullScreen" : "Window");
  log->Printf("FPS show: %s\n", common.fpsShow ? "Yes" : "No");
  CInput* input = holder.GetInput();
  log->Printf("Joypad: %s\n", input != nullptr && input->GetDeviceCount() > 1 ? "Use" : "No use");

  if (!window.Open(title, registration.openGLWindow)) return 1;

  holder.StartDirectSound();
  log->Printf("Initialize directsound\n");

  LoadMorrow32(Platform::GetExecutableFolder() + kMorrow32FileName, window.GetHWND());

  IQorD3D* d3d = holder.GetD3D();
  const CGMain::Size client = window.GetClientSize();
  const bool use16bit = common.display16Bit != 0;
  AdapterInfo adapter {};
  if (d3d == nullptr || !d3d->GetAdapterInfo(&adapter, static_cast<uint32_t>(client.width),
                                              static_cast<uint32_t>(client.height), use16bit)) {
    log->Printf("Initialization error of direct3d\n");
    return 1;
  }
  log->Printf("Initialize display\n");
  const bool exclusive = holder.IsFullScreen() && common.dxFullScreen;
  if (!d3d->CreateDevice(window.GetHWND(), adapter.vertexProcessing, static_cast<uint32_t>(client.width),
                         static_cast<uint32_t>(client.height), exclusive, use16bit)) {
    log->Printf("Initialization error of a display\n");
    return 1;
  }
  log->Printf("Game window created\n");
  if (registration.makeRenderTargets) {
    registration.makeRenderTargets(common);
  } else {
    log->Printf("Render targets are not available: the texture loader is missing\n");
  }
  common.clearColor = 0xFF000000;

  GameThreadHooks hooks;
  if (registration.makeGameThreadHooks) hooks = registration.makeGameThreadHooks(debugger.GetSetGlobalTracer());
  window.SetGameThreadHooks(std::move(hooks));
  return window.Run() == 0 ? 0 : 1;
}

}  // namespace

bool SettleDebugMode(CCommon& common, CTavDebugger& debugger, const std::string& programFolder) {
  if (Platform::NativePathExists(kDebugMarker)) common.debugMode = true;
  if (!common.debugMode) return true;
  if (CTavDebugger::IsPresent(programFolder)) {
    if (!Platform::ShowMessageBox("", Texts::kDebugModeOn, Platform::MessageBoxIcon::Information)) return false;
    if (debugger.LoadAndInitialize(CTavDebugger::PathIn(programFolder))) return true;
    // A library that cannot be loaded is treated as a missing one.
  }
  common.debugMode = false;
  return Platform::ShowMessageBox("", Texts::kDebugModeRefused, Platform::MessageBoxIcon::Warning);
}

int ParseRevision(const char* text) {
  if (text == nullptr || std::char_traits<char>::length(text) < 6 || text[4] != ':') return -1;
  return std::atoi(text + 6);
}

std::string ResolveGameFolder(const std::string& argument) {
  if (argument.empty()) return Platform::GetExecutableFolder();
  std::error_code error;
  std::filesystem::path folder = std::filesystem::canonical(std::filesystem::path(argument), error);
  if (error || !std::filesystem::is_directory(folder, error) || error) return {};
  return WithSlash(folder.string());
}

int RunGame(int argc, const char* const* argv, const GameRegistration& registration) {
  const CommandLineOptions options = ParseCommandLine(argc, argv);
  const std::string gameFolder = ResolveGameFolder(options.gameFolder);
  if (gameFolder.empty()) {
    std::fprintf(stderr, "game: %s is not a folder\n", options.gameFolder.c_str());
    return 1;
  }
  const std::string executableFolder = Platform::GetExecutableFolder();
  Platform::SetGameRoot(gameFolder);
  Platform::SetProtectedFolders({executableFolder + "System", executableFolder + "Plugins"});
  LogRefusedPaths();

  std::optional<WriteTrace> trace;
  trace.emplace();
  const bool videoStarted = Platform::StartVideo();
  int code = 1;
  {
    CTavDebugger debugger;
    std::optional<CQorHelp> holder;
    std::shared_ptr<void> textureLoader;
    std::optional<CGDebug> log;
    std::optional<CCommon> common;
    std::optional<CGMain> window;

    holder.emplace(gameFolder);
    if (registration.makeTextureLoader) textureLoader = registration.makeTextureLoader();
    log.emplace(gameFolder);
    if (!registration.makeTextureLoader) log->Printf("The texture loader is not available\n");
    common.emplace();
    window.emplace();

    code = StartAndRun(registration, options, *holder, *common, *window, debugger);

    // Shut-down, also after a failed step; steps with nothing to release do nothing.
    if (IQorD3D* d3d = holder->GetD3D()) {
      common->screenTrail.clear();
      common->sceneTarget.Reset();
      common->composedTarget.Reset();
      d3d->ReleaseDevice();
    }
    UnloadMorrow32();
    window->Destroy();
    if (registration.shutdownLoaders) registration.shutdownLoaders();
    // The last saves reach the disk before the program ends; a flush that fails is still logged.
    Platform::FinishPendingWrites();
    trace.reset();

    window.reset();
    common.reset();
    log.reset();
    textureLoader.reset();
    holder.reset();
    // The script system that reports into error.txt is gone with the game thread.
    CloseErrorLog();
  }
  if (videoStarted) Platform::StopVideo();
  Platform::SetRefusalReporter(nullptr);
  return code;
}

}  // namespace Qor
