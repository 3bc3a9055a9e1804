// The program's entry: it wires the areas that the core knows nothing of (drawing, scripts,
// maps) into the start-up and the game thread, then runs the game.
#include <memory>

#include "game/Core/Common.h"
#include "game/Core/GMain.h"
#include "game/Core/GameStartup.h"
#include "game/Core/PluginRegistry.h"
#include "game/Drawing/FrameRenderer.h"
#include "game/Drawing/TextureLoader.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/system/ScriptSystem.h"

int main(int argc, char** argv) {
  Qor::GameRegistration registration;
  registration.makeTextureLoader = [] { return std::shared_ptr<void>(std::make_shared<Qor::CTextureLoader>()); };
  registration.registerPluginLoaders = [](CCommon& common) { Qor::InstallPluginLoaders(common); };
  registration.makeRenderTargets = [](CCommon&) { return Qor::CreateFrameTargets(); };
  registration.makeGameThreadHooks = [](Qor::TavdSetGlobalTracerFunc setGlobalTracer) {
    // The debugger's tracer registration (null outside debug mode) must be known before the
    // map system loads the global script.
    CScriptManager::SetGlobalTracerFunction(setGlobalTracer);
    Qor::GameThreadHooks hooks;
    hooks.makeScriptSystem = [] {
      // A fatal script error ends the program in order, as closing the window does.
      return MakeScriptSystem([] {
        if (CGMain* window = CGMain::GetSingleton()) window->Quit();
      });
    };
    hooks.firstSystem = &CreateMapSystem;
    hooks.runEndHook = &RunScriptEndHook;
    hooks.renderer = Qor::MakeFrameRenderer();
    return hooks;
  };
  registration.shutdownLoaders = [] { Qor::UnloadAllPlugins(); };
  return Qor::RunGame(argc, argv, registration);
}
