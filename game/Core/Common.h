// CCommon: the settings of "System.ini" and "Game.ini" and the frame state that the start-up,
// the main window and the game thread share (debug flags, clear colour, plug-in type lists,
// the scene and composed render targets, display depth, full-screen settings, window size
// step, the outside module's holders and the screen trail).
//
// The settings are read once at start-up, in this order: ReadPluginLists and ReadSystemIni on
// "System.ini" (before the engine modules start), then ReadGameIni on "Game.ini". Missing
// files read as files without keys: every default applies.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "game/Core/KeyConfig.h"
#include "game/Core/Screen.h"
#include "game/Core/Singleton.h"
#include "interfaces/QorModule.h"
#include "interfaces/QorPtr.h"

namespace Qor {
class ID3DTexture;
}

// The three plug-in kinds of "System.ini", in the order they are read.
enum class PluginKind : int { Graphics = 0, Sound = 1, Video = 2 };

// The module holder's fields that "Game.ini" sets; the start-up copies them into the holder
// (Qor::CQorHelp) once ReadGameIni has run.
struct ModuleHolderSettings {
  bool fullScreen = true;        // "FullScreen"
  int32_t texture16Bit = 0;      // 1 when "TextureDepth" is not "32"
};

// A rectangle in screen pixels (left, top, right, bottom).
struct CommonRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

class CCommon : public Qor::singleton<CCommon> {
public:
  // Loads one plug-in library (a path in the plug-ins folder; the format text for video, else
  // empty) and returns the file type it registered, or empty text when loading failed.
  using PluginLoader = std::function<std::string(const std::string& path, const std::string& format)>;

  static constexpr uint32_t kDefaultClearColor = 0xFF000000;

  CCommon();
  virtual ~CCommon();

  // The plug-in loaders of the media registries. A kind without a loader loads nothing (and
  // logs nothing), as a plug-in that fails to load.
  void SetPluginLoader(PluginKind kind, PluginLoader loader);

  // "System.ini": the three plug-in lists ("Graphics", "Sound", "Video").
  void ReadPluginLists(const std::string& path);
  // "System.ini": returns the window title and mounts the data archives in list order.
  std::string ReadSystemIni(const std::string& path);
  // "Game.ini": display, frame-rate overlay, texture depth, window size, file cache limit
  // (set on the file cache) and the four key configurations.
  void ReadGameIni(const std::string& path);

  // Fields, in the order the settings describe them.
  bool debugToggle = false;  // F3 in debug mode: while set, script processes do not run
  uint32_t clearColor = kDefaultClearColor;
  bool fpsShow = false;  // "FPSShow"
  // Per kind, entry n is the file type plug-in n registered; entry 0 the built-in type
  // ("bmp", "wav", "avi mpg"); numbers without a plug-in hold empty text.
  std::array<std::vector<std::string>, 3> pluginTypes;
  Qor::QorPtr<Qor::ID3DTexture> sceneTarget;     // 640x480 render target the frame is drawn into
  Qor::QorPtr<Qor::ID3DTexture> composedTarget;  // 640x480 render target of the composed frame
  // Set when the last frame needed no composition: the scene was drawn into the composed target
  // (or the two targets were exchanged) instead of being copied, so the last scene drawn is the
  // composed target's picture.
  bool sceneInComposedTarget = false;
  // Tasks that read the last composed picture while the next frame is drawn (the rule-image
  // dissolve): while there are any, the scene is drawn into the other target.
  int32_t composedFrameReaders = 0;
  int32_t display16Bit = 0;  // 1 when "DisplayDepth" is not "32"
  bool debugMode = false;
  bool fullScreenAllowed = true;  // cleared by "-disablefullscreen"
  bool dxFullScreen = false;      // "DXFullScreen"
  int32_t screenSize = 0;         // window size step: scale {1, 1.5, 2, 2.5, 3}[screenSize mod 5]
  void* morrowLibrary = nullptr;  // the outside module's library handle
  Qor::QorPtr<Qor::IQorInterface> morrowObject;
  std::deque<Qor::QorPtr<Qor::ID3DTexture>> screenTrail;  // kept frames, newest first
  CommonRect trailRect {0, 0, Qor::kScreenWidth, Qor::kScreenHeight};

  // Results that belong to other objects until those take them over: the module holder's
  // fields, and the four key configurations for the input object (initially the input
  // object's own defaults, so that a refused "Game.ini" value leaves the button as it was).
  ModuleHolderSettings moduleHolderSettings;
  Qor::KeyConfigTable keyConfig;

private:
  std::array<PluginLoader, 3> m_pluginLoaders;
};
