// The idle frame: the program (bin/game) playing the demo game's first map, beside a plain SDL2 +
// OpenGL program (bench_frame_floor) drawing as many quads of chip size into a back buffer and
// presenting it into a window of the same size at 60 frames a second. Both run headless as child
// processes and are measured alike from outside, in rounds that take the two in turn (the order
// swapped every round), so that a change in the machine's load falls on both: the CPU time of
// all their threads over the same stretch after a warm-up, divided by the frames each presented
// in it (counted by the bench_frame_counter library, loaded into both), and their peak resident
// memory. Usage: bench_frame [SECONDS] [ROUNDS] (default 5 and 3).
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/FloorProgram.h"
#include "tests/support/ProgramRunner.h"
#include "tests/support/TempGameFolder.h"
#include "tools/demo/DemoGame.h"

namespace {

using namespace QorTest;

// The quads the demo's first map draws each frame when it stands idle (its chips and characters,
// counted through the drawing module), and their size.
constexpr int kQuads = 332;
constexpr int kQuadSide = 32;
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
  double framesPerSecond = -1;
  double peakMegabytes = -1;
};

// The frame counter the preloaded library adds to: a file holding one 64-bit count, mapped.
class FrameCount {
public:
  explicit FrameCount(const std::string& path) : m_path(path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::ftruncate(fd, sizeof(uint64_t)) == 0) {
      void* map = ::mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (map != MAP_FAILED) m_count = static_cast<std::atomic<uint64_t>*>(map);
    }
    ::close(fd);
  }
  ~FrameCount() {
    if (m_count != nullptr) ::munmap(m_count, sizeof(uint64_t));
  }
  FrameCount(const FrameCount&) = delete;
  FrameCount& operator=(const FrameCount&) = delete;

  bool IsMapped() const { return m_count != nullptr; }
  uint64_t Read() const { return m_count->load(std::memory_order_relaxed); }
  const std::string& Path() const { return m_path; }

private:
  std::string m_path;
  std::atomic<uint64_t>* m_count = nullptr;
};

// Warms up, measures for the given seconds, then ends the program with SIGTERM.
Figures Measure(pid_t pid, int seconds, const FrameCount& frames) {
  Figures figures;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double start = CpuSeconds(pid);
  const uint64_t firstFrame = frames.Read();
  const auto startTime = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double end = CpuSeconds(pid);
  const uint64_t lastFrame = frames.Read();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
  const auto presented = static_cast<double>(lastFrame - firstFrame);
  if (start >= 0 && end >= 0 && presented > 0) figures.cpuMsPerFrame = (end - start) * 1000.0 / presented;
  figures.framesPerSecond = presented / elapsed;
  figures.peakMegabytes = PeakMegabytes(pid);
  kill(pid, SIGTERM);
  if (WaitForExit(pid, std::chrono::seconds(30)) != 0) std::fprintf(stderr, "process %d did not end cleanly\n", pid);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  TempGameFolder game;
  Demo::WriteDemoGame(game.Path());
  const FrameCount frames(game.PathOf("frames.count"));
  if (!frames.IsMapped()) {
    std::fprintf(stderr, "no frame counter file\n");
    return 1;
  }
  const std::vector<std::string> environment {std::string("LD_PRELOAD=") + QOR_FRAME_COUNTER,
                                              "QOR_FRAME_COUNTER=" + frames.Path()};

  // Each program runs until it shows it has started (a text in one of the folder's files), then
  // is measured and ended.
  auto run = [&](const std::string& program, const std::vector<std::string>& args, const std::string& started,
                 const std::string& text, const char* what, Figures& figures) {
    std::remove(game.PathOf(started).c_str());
    const std::string errors = game.PathOf(std::string(what) + "-stderr.txt");
    const pid_t pid = StartProgram(program, args, errors, environment);
    if (pid > 0 && WaitForText(game, started, text, pid)) {
      figures = Measure(pid, seconds, frames);
      return figures.cpuMsPerFrame > 0;
    }
    std::fprintf(stderr, "the %s did not start: %s\n", what, game.ReadFile(std::string(what) + "-stderr.txt").c_str());
    if (pid > 0) {
      kill(pid, SIGKILL);
      WaitForExit(pid);
    }
    return false;
  };
  auto runOurs = [&](Figures& figures) {
    return run(std::string(QOR_BIN_DIR) + "/game", {game.Path()}, "System.txt", "Game window created\n", "program",
               figures);
  };
  auto runFloor = [&](Figures& figures) {
    return run(QOR_FRAME_FLOOR,
               {std::to_string(kQuads), std::to_string(kQuadSide), std::to_string(kWindowWidth),
                std::to_string(kWindowHeight), game.PathOf("ready")},
               "ready", "", "floor", figures);
  };

  std::printf("Idle frame, %d rounds of %d s each side (CPU of all threads per frame presented):\n", rounds, seconds);
  std::printf("%-6s %-34s %12s %10s %10s\n", "round", "", "cpu ms/frame", "frames/s", "peak MB");
  std::vector<double> ours, floor, ratios;
  for (int round = 0; round < rounds; ++round) {
    Figures program, plain;
    const bool ok = round % 2 == 0 ? runOurs(program) && runFloor(plain) : runFloor(plain) && runOurs(program);
    if (!ok) return 1;
    std::printf("%-6d %-34s %12.3f %10.1f %10.1f\n", round + 1, "program, demo's first map", program.cpuMsPerFrame,
                program.framesPerSecond, program.peakMegabytes);
    std::printf("%-6d %-34s %12.3f %10.1f %10.1f\n", round + 1, "plain SDL2 + GL, same quads/window",
                plain.cpuMsPerFrame, plain.framesPerSecond, plain.peakMegabytes);
    ours.push_back(program.cpuMsPerFrame);
    floor.push_back(plain.cpuMsPerFrame);
    ratios.push_back(program.cpuMsPerFrame / plain.cpuMsPerFrame);
  }
  std::printf("median cpu ms/frame: program %.3f, floor %.3f; program/floor: median of the rounds' ratios %.2f\n",
              BenchSupport::Median(ours), BenchSupport::Median(floor), BenchSupport::Median(ratios));
  std::printf(
      "  the floor leaves out: the game's own work each frame (scripts, map events, characters, the map's layers\n"
      "  sorted by depth), the frame pacer's thread, the sound module's mixer and device, input and the\n"
      "  module boundaries; it draws the same number of quads of chip size, not the map's own chips\n");
  return 0;
}
