// The idle frame: the program (bin/game) playing the demo game's first map, beside a raw OpenGL
// program drawing as many quads of chip size at the same 60 frames a second (the sprite floor in
// its paced mode). Both run headless as child processes and are measured alike from outside:
// their CPU time (user + system, every thread) over the same stretch of frames after a warm-up,
// and their peak resident memory. Usage: bench_frame [SECONDS] (default 5).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/ProgramRunner.h"
#include "tests/support/TempGameFolder.h"
#include "tools/demo/DemoGame.h"

namespace {

using namespace QorTest;

// The quads the demo's first map draws each frame when it stands idle (its chips and characters,
// counted through the drawing module), and their size.
constexpr int kQuads = 332;
constexpr int kQuadSide = 32;
constexpr int kFramesPerSecond = 60;
// The demo's window ("ScreenSize=1": the 640 x 480 picture at 1.5 times).
constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 720;

// CPU seconds the process has used so far (all its threads), from /proc; -1 when it is gone.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return -1;
  // The fields after the command name (which is in parentheses and may hold spaces).
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoul(field);
    if (i == 15) stime = std::stoul(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The process's peak resident memory in MB, from /proc; -1 when it is gone.
double PeakMegabytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return -1;
}

struct Figures {
  double cpuMsPerFrame = -1;
  double peakMegabytes = -1;
};

// Warms up, measures for the given seconds, then ends the program with SIGTERM.
Figures Measure(pid_t pid, int seconds) {
  Figures figures;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double start = CpuSeconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double end = CpuSeconds(pid);
  if (start >= 0 && end >= 0) {
    figures.cpuMsPerFrame = (end - start) * 1000.0 / (static_cast<double>(seconds) * kFramesPerSecond);
  }
  figures.peakMegabytes = PeakMegabytes(pid);
  kill(pid, SIGTERM);
  if (WaitForExit(pid, std::chrono::seconds(30)) != 0) std::fprintf(stderr, "process %d did not end cleanly\n", pid);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  TempGameFolder game;
  Demo::WriteDemoGame(game.Path());

  // Each program runs until it shows it has started (a text in one of the folder's files), then
  // is measured and ended.
  auto run = [&](const std::string& program, const std::vector<std::string>& args, const std::string& started,
                 const std::string& text, const char* what, Figures& figures) {
    const std::string errors = game.PathOf(std::string(what) + "-stderr.txt");
    const pid_t pid = StartProgram(program, args, errors);
    if (pid > 0 && WaitForText(game, started, text, pid)) {
      figures = Measure(pid, seconds);
      return true;
    }
    std::fprintf(stderr, "the %s did not start: %s\n", what, game.ReadFile(std::string(what) + "-stderr.txt").c_str());
    if (pid > 0) {
      kill(pid, SIGKILL);
      WaitForExit(pid);
    }
    return false;
  };
  Figures ours;
  Figures floor;
  if (!run(std::string(QOR_BIN_DIR) + "/game", {game.Path()}, "System.txt", "Game window created\n", "program", ours) ||
      !run(QOR_FRAME_FLOOR,
           {"--paced", std::to_string(kQuads), std::to_string(kQuadSide), game.PathOf("ready"),
            std::to_string(kWindowWidth), std::to_string(kWindowHeight)},
           "ready", "", "floor", floor)) {
    return 1;
  }

  std::printf("Idle frame over %d s at %d frames a second (CPU of all threads per frame):\n", seconds,
              kFramesPerSecond);
  std::printf("%-34s %12s %12s\n", "", "cpu ms/frame", "peak MB");
  std::printf("%-34s %12.3f %12.1f\n", "program, demo's first map", ours.cpuMsPerFrame, ours.peakMegabytes);
  std::printf("%-34s %12.3f %12.1f\n", "raw OpenGL, same quads and window", floor.cpuMsPerFrame, floor.peakMegabytes);
  if (floor.cpuMsPerFrame > 0) std::printf("program/raw: %.2f\n", ours.cpuMsPerFrame / floor.cpuMsPerFrame);
  return 0;
}
