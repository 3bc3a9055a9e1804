// The program's start-up and shut-down: the singletons, the command line, the marker file and
// the debugger, the two settings files, the engine modules, the log lines, the main window,
// sound, the outside module, the drawing device and the render targets; then the main
// window's loop (which runs the game thread), and the tear-down in reverse order.
//
// The core knows nothing of drawing, scripts or maps: the program's entry registers what those
// areas contribute through GameRegistration. Whatever is not registered is skipped with a log
// line.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "game/Core/FrameLoop.h"
#include "game/Core/TavDebugger.h"

class CCommon;

namespace Qor {

struct GameRegistration {
  // The texture loader singleton, made right after the module holder and destroyed just before
  // it.
  std::function<std::shared_ptr<void>()> makeTextureLoader;
  // Installs the media registries' plug-in loaders on the settings (before "System.ini").
  std::function<void(CCommon& common)> registerPluginLoaders;
  // The scene and composed render targets (640x480, through the texture loader), held in
  // CCommon. False when they cannot be made.
  std::function<bool(CCommon& common)> makeRenderTargets;
  // The game thread's parts: the script manager, the map system, the end hook and the frame
  // renderer. The debugger's tracer registration is null outside debug mode.
  std::function<GameThreadHooks(TavdSetGlobalTracerFunc setGlobalTracer)> makeGameThreadHooks;
  // Shuts the graphics, sound and video loaders down (unloading the plug-ins).
  std::function<void()> shutdownLoaders;
  // Tests: the window without an OpenGL surface.
  bool openGLWindow = true;
};

// The revision number logged at start-up, taken from a "$Rev: N $" text: the number after
// "$Rev: ", or -1 when the fifth character is not a colon.
int ParseRevision(const char* text);

// The game folder: the argument given, made absolute, or the executable's folder; with a
// trailing "/". Empty when the given folder is not a folder.
std::string ResolveGameFolder(const std::string& argument);

// Debug mode after the command line: the marker file "debugmodedeath" in the current directory
// turns it on; then the debugger library beside the program (programFolder, with a trailing
// "/") is loaded and initialised, or, when it is missing or cannot be loaded, a message box
// says so and debug mode goes off again. Native code is never loaded from the current
// directory: a game started from inside its own folder cannot bring its own. False when a
// request to end the program came while one of its boxes was up: start-up goes no further.
bool SettleDebugMode(CCommon& common, CTavDebugger& debugger, const std::string& programFolder);

// Runs the program; returns its exit code (0 after a normal run, 1 when start-up failed).
int RunGame(int argc, const char* const* argv, const GameRegistration& registration);

}  // namespace Qor
