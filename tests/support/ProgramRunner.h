// Runs a built program (the game) as a child process for the tests that play a whole game
// folder: its standard error goes to a file, its environment is the test's own without leak
// checking (the system's GL driver leaves allocations behind that cannot be attributed once it
// is unloaded).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace QorTest {

class TempGameFolder;

// What the program meets at its start besides its arguments and environment.
struct StartConditions {
  // Signals it starts with ignored, as a program started under nohup starts with SIGHUP ignored.
  // The others of SIGHUP, SIGINT and SIGTERM start with their default action.
  std::vector<int> ignoredSignals;
  // The largest file it may write, in bytes (0: no limit): a write past it fails as on a full
  // disk (SIGXFSZ starts ignored, so that it fails instead of ending the program).
  uint64_t fileSizeLimit = 0;
};

// Starts program with the arguments; -1 when it cannot be started. extraEnv ("NAME=value")
// adds to or replaces the test's environment for the program (ASAN_OPTIONS among them, whose
// default here turns the leak check off).
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& stderrPath,
                   const std::vector<std::string>& extraEnv = {}, const StartConditions& conditions = {});
// The environment that has SDL's "disk" audio driver write what the program plays to a file
// (44,100 Hz, signed 16-bit, interleaved stereo).
std::vector<std::string> DiskAudioEnvironment(const std::string& recordingPath);

// The exit code (128 + the signal when a signal ended it; -1 when waiting failed).
int WaitForExit(pid_t pid);
// The same within a time; -1 when the program has not ended by then (it is then killed).
int WaitForExit(pid_t pid, std::chrono::seconds limit);

// Waits until the folder's file holds text; false when the program ended first or a minute
// passed.
bool WaitForText(const TempGameFolder& folder, const std::string& name, const std::string& text, pid_t pid);

}  // namespace QorTest
