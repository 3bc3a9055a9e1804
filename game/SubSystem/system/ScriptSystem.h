// Entry points by which the program's start wires the script system into the game thread.
//
//   auto scripts = MakeScriptSystem(onFatalError);   // on the game thread, before the task manager
//   taskManager.ChangeSystem(&CreateMapSystem);      // builds the map system: global function 0 runs
//   ...frame loop...; on the quit event: RunScriptEndHook();
//   destroy the task manager, then scripts.reset()
//
// onFatalError is called once when a script error stops the script system (a value of the wrong
// kind on a process's stack): the program should then end in order, as when its window is
// closed. No script code runs after it, not even the end hook.
#pragma once

#include <functional>
#include <memory>

// Constructs the script manager (the script system's singleton) and returns its owner.
std::shared_ptr<void> MakeScriptSystem(std::function<void()> onFatalError);
// The map system's factory for Qor::CTaskManager::ChangeSystem.
void CreateMapSystem();
// The script's end hook (hook 1), run when the quit event ends the frame loop.
void RunScriptEndHook();
