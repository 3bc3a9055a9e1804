// Process-wide state: the few things that live for the whole run instead of inside an object
// the game owns. Each piece is owned by the one file that holds it, and that file registers, next
// to the state, how the piece goes back to its starting value. ResetProcessState() puts every
// registered piece back at once: tests call it between cases (tests/support/ProcessFixture.h),
// so that no case sees what an earlier one left behind.
//
// The pieces and their owners:
//   game root, protected folders, refusal reporter, folder listings,  platform/files (GameFiles)
//       flushes of written files still to come (the reset waits for them)
//   message box sink                                                  platform/dialog
//       (both registered by game/Core/ProcessState.cpp: platform/ knows nothing of this registry)
//   data root                                  game/Core/Path.cpp
//   error.txt: its open file, counts and bytes game/Core/GDebug.cpp
//   mounted archives                           game/Core/Archive.cpp
//   file-content cache                         game/Core/FileCache.cpp
//   plug-in registries and plug-in folder      game/Core/PluginRegistry.cpp
//   style sheet and default style              game/Drawing/StyleSheet.cpp
//   effect technique and parameter handles     game/Drawing/Shader.cpp
//   font caches (face choices, realised fonts) game/Drawing/FontHandle.cpp (platform/fonts)
//   exclusive-process stack                    game/SubSystem/script/vm/ExclusiveProcessStack.cpp
//   interpreter plan mode (tests)              game/SubSystem/script/vm/VelProcessPlan.cpp
//   spare room of ended script processes       game/SubSystem/script/vm/VelProcess.cpp
//   frame-animation tables                     game/SubSystem/script/windows/WindowActionFrameAnim.cpp
//   map-system key latches                     game/SubSystem/system/SystemMap.cpp
//
// Left out on purpose: the list of live text canvases (each canvas adds and removes itself),
// the opcode table and its installed families and the script tracer's registrar (code, the same
// in every run), and the synced-writes switch and flush function of platform/files (chosen once
// by the host, or by the one test that watches flushes).
//
// A piece is registered only when the file that owns it is linked into the program, so a test
// resets exactly the state it can reach. Resets are independent of one another and run in no
// particular order; none may be called while the game thread runs.
#pragma once

namespace Qor {

// Registers a reset; declared as a namespace-scope constant beside the state it resets:
//   const ProcessStateEntry kArchivesEntry{"mounted archives", &ResetArchives};
class ProcessStateEntry {
public:
  ProcessStateEntry(const char* name, void (*reset)());
};

// Puts every registered piece of process-wide state back to its starting value.
void ResetProcessState();

}  // namespace Qor
