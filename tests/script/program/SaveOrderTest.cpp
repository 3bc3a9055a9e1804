// The built program, headless, on games that save: by every road out of the program (the game's
// own end, SIGTERM, SIGINT, SIGHUP, a fatal script error) its last save reaches the disk in the
// order that survives a power cut (the file's data flushed, then renamed over the name, then the
// folder flushed), and the thread that saves (the game's) never flushes. The program traces its
// writes' steps and every flush, with their threads, into a file, and its flushes are slowed as a
// busy disk's would be, so that a save is still landing when the program is asked to end.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ProgramRunner.h"
#include "tests/support/TempGameFolder.h"
#include "tests/support/VrbAssembler.h"

using namespace QorTest;

namespace {

struct TraceLine {
  std::string step;
  std::string thread;
  std::string file;
};

std::vector<TraceLine> ReadTrace(const std::string& text) {
  std::vector<TraceLine> lines;
  std::istringstream in(text);
  for (TraceLine line; in >> line.step >> line.thread && std::getline(in, line.file);) {
    line.file = line.file.substr(line.file.find_first_not_of(' '));
    lines.push_back(line);
  }
  return lines;
}

// What is wrong with the trace of one file's writes ("" when nothing is).
std::string CheckSaves(const std::vector<TraceLine>& trace, const std::string& fileEnd) {
  std::set<std::string> savers;
  std::vector<const TraceLine*> landing;
  size_t lastQueued = 0;  // the landing steps traced before the last save was queued
  for (const TraceLine& line : trace) {
    if (line.file.size() < fileEnd.size() || line.file.compare(line.file.size() - fileEnd.size(), fileEnd.size(), fileEnd) != 0)
      continue;
    if (line.step == "queued") {
      savers.insert(line.thread);
      lastQueued = landing.size();
    } else {
      landing.push_back(&line);
    }
  }
  if (savers.empty()) return "the game never saved";
  for (const TraceLine& line : trace) {
    if (line.step == "flush" && savers.count(line.thread) != 0) return "the game's thread flushed " + line.file;
  }
  const std::vector<std::string> order = {"temp-written", "file-flushed", "renamed", "folder-flushed"};
  if (landing.empty() || landing.size() % order.size() != 0) return "the last save did not land whole";
  for (size_t i = 0; i < landing.size(); ++i) {
    if (landing[i]->step != order[i % order.size()]) return "step " + std::to_string(i) + " is " + landing[i]->step;
    if (landing[i]->step.find("flushed") != std::string::npos && savers.count(landing[i]->thread) != 0)
      return "the game's thread flushed";
  }
  // The save queued last began to land after it was queued.
  bool landed = false;
  for (size_t i = lastQueued; i < landing.size(); ++i) landed = landed || landing[i]->step == "temp-written";
  if (!landed) return "the last save never landed";
  return "";
}

std::string GameIni() { return "[General]\r\nFullScreen=no\r\nFPSShow=no\r\nScreenSize=1\r\n"; }

}  // namespace

TEST(SaveOrder, TheLastSaveReachesTheDiskInOrderByEveryRoadOut) {
  struct Road {
    const char* name;
    int signal;    // 0: the game ends by itself
    bool fatal;    // the game ends on a script error
  } roads[] = {
      {"the game's own end", 0, false}, {"a fatal script error", 0, true}, {"SIGTERM", SIGTERM, false},
      {"SIGINT", SIGINT, false},        {"SIGHUP", SIGHUP, false},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    TempGameFolder game;
    game.WriteFile("Game.ini", GameIni());
    VrbScript script;
    auto& f = script.Function();
    if (road.signal == 0) {
      // Saves a few frames, then ends (or fails).
      f.Str("save/s.sav").Op(85).Yield().Str("save/s.sav").Op(85).Yield().Str("save/s.sav").Op(85);
      if (road.fatal) {
        f.Str("x").Int(1).Op(vrb::Add);
        f.Label("loop").Yield().JumpTo(vrb::Jump, "loop");
      } else {
        f.Op(vrb::EndGame).Return();
      }
    } else {
      // Saves every frame until it is told to end.
      f.Label("loop").Str("save/s.sav").Op(85).Yield().JumpTo(vrb::Jump, "loop");
    }
    game.WriteFile("Data/Map/global.vrb", script.BuildString());

    const pid_t pid = StartProgram(std::string(QOR_BIN_DIR) + "/game", {game.Path()}, game.PathOf("stderr.txt"),
                                   {"QOR_WRITE_TRACE=" + game.PathOf("trace.txt"), "QOR_FLUSH_DELAY_MS=40"});
    ASSERT_GT(pid, 0);
    if (road.signal != 0) {
      // A save or two has landed, another is on its way.
      ASSERT_TRUE(WaitForText(game, "trace.txt", "folder-flushed", pid)) << game.ReadFile("stderr.txt");
      ASSERT_EQ(kill(pid, road.signal), 0);
    }
    EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(60)), 0) << game.ReadFile("stderr.txt");
    ASSERT_TRUE(game.Exists("trace.txt"));
    const std::string trace = game.ReadFile("trace.txt");
    EXPECT_EQ(CheckSaves(ReadTrace(trace), "/save/s.sav"), "") << trace;
    EXPECT_TRUE(game.Exists("save/s.sav"));
  }
}
