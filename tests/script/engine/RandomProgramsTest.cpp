// Random structured programs (tests/support/ProgramGenerator) run both ways from the same start:
// every opcode through its handler, and the run loop's fast route. After every tick the
// variables (global and map), every live process's record and pcs, the log and the halt must be
// the same. Some runs happen while the program is closing (every tick gives up at its first quit
// check, so the checks must fall after the same opcode), some change the map script between two
// ticks. A difference is reported with the seed, the tick, both states as text and the program's
// listing; a tick that does not end is given up and reported with the seed and the listing, and a
// crash says the seed as the process ends (tests/support/ProgramWatch.h).
//
// A second set starts each program with a recursion thousands of calls deep, whose frames fill
// the value stack many times its first reservation, with texts, arrays and references among the
// ints it passes on.
//
// The sets are fixed; QOR_RANDOM_PROGRAMS=<count> (QOR_RANDOM_DEEP_PROGRAMS=<count> for the deep
// set) and QOR_RANDOM_SEED=<first seed> run others (scripts/random-programs runs long ones in an
// optimised build).
#include <gtest/gtest.h>

#include <errno.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/Core/QuitWatch.h"
#include "game/SubSystem/script/vm/VelProcessPlan.h"
#include "tests/script/engine/ScriptTestBed.h"
#include "tests/support/ProgramGenerator.h"
#include "tests/support/ProgramWatch.h"
#include "tests/support/ScriptOutcome.h"

using namespace QorTest;

namespace {

constexpr uint64_t kFirstSeed = 1;
constexpr uint64_t kPrograms = 1500;
constexpr uint64_t kDeepPrograms = 300;

// The command that runs one program alone, in this test program (the cases are also linked with
// the run loop compiled another way).
std::string RunsAlone(uint64_t seed, bool deep) {
  return "QOR_RANDOM_SEED=" + std::to_string(seed) + (deep ? " QOR_RANDOM_DEEP_PROGRAMS=1" : " QOR_RANDOM_PROGRAMS=1") +
         " " + program_invocation_short_name + " --gtest_filter='RandomPrograms." +
         (deep ? "WithADeepRecursionEndEveryTickAsTheHandlersDo" : "EndEveryTickAsTheHandlersDo") + "'";
}

// Which program runs, for the last words of a crash or of a tick that never ends: the process ends
// before the test can report anything, and the seed is what reproduces it.
void NoteRandomProgram(uint64_t seed, bool deep) {
  NoteRunning("\nRandom program " + std::to_string(seed) + " was running (" + RunsAlone(seed, deep) +
              " runs it alone).\n");
}

uint64_t FromEnvironment(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtoull(text, nullptr, 0);
}

// How one program runs, drawn from its seed.
struct RunPlan {
  ProgramOptions options;
  int ticks = 1;
  bool quitting = false;        // every tick gives up at its first quit check
  int mapChangeAfterTick = -1;  // loads map script 2 after this tick
};

RunPlan RunPlanFor(uint64_t seed, bool deep) {
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
  auto below = [&x](uint64_t n) {
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return x % n;
  };
  RunPlan plan;
  plan.quitting = below(5) == 0;
  plan.options.mayRunForever = plan.quitting;
  plan.options.mapScripts = below(3) != 0;
  plan.options.wrongKinds = below(8) == 0;
  plan.ticks = 2 + static_cast<int>(below(6));
  if (deep) {
    // The recursion runs in the first tick, which a closing program would give up at once.
    plan.quitting = false;
    plan.options.mayRunForever = false;
    plan.options.deepRecursion = true;
    plan.options.wrongKinds = below(4) == 0;
  }
  if (plan.options.mapScripts && below(3) == 0) plan.mapChangeAfterTick = static_cast<int>(below(plan.ticks - 1));
  return plan;
}

std::string PlanText(const RunPlan& plan) {
  std::string text = std::to_string(plan.ticks) + " ticks";
  if (plan.quitting) text += ", the program closing (every tick gives up at its first quit check)";
  if (!plan.options.mapScripts) text += ", no map script";
  if (plan.mapChangeAfterTick >= 0)
    text += ", map script 2 loaded after tick " + std::to_string(plan.mapChangeAfterTick + 1);
  if (plan.options.wrongKinds) text += ", values of the wrong kind";
  if (plan.options.deepRecursion) text += ", a deep recursion first";
  return text;
}

// Lines of two texts side by side, those that differ marked.
std::string Compare(const std::string& plain, const std::string& fast) {
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      out.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return out;
  };
  const std::vector<std::string> a = lines(plain);
  const std::vector<std::string> b = lines(fast);
  std::string out;
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "(none)";
    const std::string y = i < b.size() ? b[i] : "(none)";
    if (x == y) {
      out += "    " + x + "\n";
    } else {
      out += "  - handlers: " + x + "\n  + fast:     " + y + "\n";
    }
  }
  return out;
}

class RandomPrograms : public ScriptTestBed {
protected:
  struct Tick {
    ScriptOutcome outcome;
    std::string state;     // as text, only when asked for
    bool ranAway = false;  // it did not end and was given up (the last tick played)
  };

  void WriteProgram(const GeneratedProgram& program) {
    for (size_t i = 0; i < program.maps.size(); ++i) {
      folder.WriteFile("Data/Map/000" + std::to_string(i + 1) + ".vrb", program.maps[i].Build());
    }
    folder.WriteFile("Data/Map/global.vrb", program.global.Build());
  }

  // The program's ticks on one route in a fresh world (log, manager, tasks); with describeTick,
  // up to that tick only, the last one also as text.
  std::vector<Tick> Play(const GeneratedProgram& program, const RunPlan& plan, bool handlerOnly,
                         int describeTick = -1) {
    FreshWorld(handlerOnly);
    Qor::CFileCache::Get().Reset();
    manager->LoadGlobalScript(Qor::MakePath(Qor::FolderKind::Map, "global.vrb"));
    manager->GetRandom().Seed(1);
    if (!program.maps.empty()) manager->LoadMapScript(1);

    Qor::CManualResetEvent quit;
    if (plan.quitting) quit.Set();
    Qor::CQuitWatch watch(&quit);
    TickWatch runaway(quit);
    Start(program.entry);
    std::vector<Tick> ticks;
    const int last = describeTick >= 0 ? describeTick : plan.ticks - 1;
    for (int tick = 0; tick <= last; ++tick) {
      const bool ended = runaway.Tick([this] { Frame(); });
      if (tick == plan.mapChangeAfterTick) manager->LoadMapScript(2);
      Tick& t = ticks.emplace_back();
      t.outcome = CaptureOutcome(*manager, Log());
      if (tick == describeTick) t.state = DescribeScriptState(*manager);
      if (!ended) {
        t.ranAway = true;
        break;
      }
    }
    vrb::SetHandlerOnlyPlans(false);
    return ticks;
  }

  // The report of a tick that did not end on one route (the last of ticks).
  static std::string RanAway(uint64_t seed, const GeneratedProgram& program, const RunPlan& plan,
                             const std::vector<Tick>& ticks, bool handlerOnly) {
    return "Random program " + std::to_string(seed) + " (" + PlanText(plan) + "): tick " +
           std::to_string(ticks.size()) + " on the " + (handlerOnly ? "handlers'" : "fast") + " route ran past " +
           std::to_string(TickWatch::kGiveUpAfter.count()) +
           " s and was given up at a quit check.\nReproduce: " + RunsAlone(seed, plan.options.deepRecursion) +
           "\nThe program (each statement with the code position where it begins):\n" + program.listing;
  }

  // The first tick after which the routes differ, or -1.
  static int FirstDifference(const std::vector<Tick>& plain, const std::vector<Tick>& fast) {
    for (size_t t = 0; t < plain.size(); ++t) {
      if (t >= fast.size() || !(plain[t].outcome == fast[t].outcome)) return static_cast<int>(t);
    }
    return -1;
  }

  std::string Report(uint64_t seed, const GeneratedProgram& program, const RunPlan& plan, int tick,
                     const ScriptOutcome& plain, const ScriptOutcome& fast) {
    std::string text = "Random program " + std::to_string(seed) + " (" + PlanText(plan) +
                       "): the fast route differs from the handlers' at the end of tick " + std::to_string(tick + 1) +
                       ".\nReproduce: " + RunsAlone(seed, plan.options.deepRecursion) + "\nDiffers:";
    if (plain.globals != fast.globals) text += " global variables;";
    if (plain.maps != fast.maps) text += " map variables;";
    if (plain.processes != fast.processes) text += " processes;";
    if (plain.log != fast.log) text += " log;";
    if (plain.halted != fast.halted) text += " halt;";
    // The two routes again up to that tick, their state as text.
    const std::vector<Tick> a = Play(program, plan, true, tick);
    const std::vector<Tick> b = Play(program, plan, false, tick);
    text += "\n\nState after that tick (handlers' route, fast route):\n" + Compare(a.back().state, b.back().state);
    if (plain.log != fast.log) text += "\nLog:\n" + Compare(plain.log, fast.log);
    text += "\nThe program (each statement with the code position where it begins):\n" + program.listing;
    return text;
  }

  // Runs count programs from seed first both ways; stops after the third that differs, or the first
  // whose tick runs away. Whether it ran them all.
  bool RunPrograms(uint64_t first, uint64_t count, bool deep) {
    int failures = 0;
    uint64_t seed = first;
    for (; seed - first < count && failures < 3; ++seed) {
      NoteRandomProgram(seed, deep);
      const RunPlan plan = RunPlanFor(seed, deep);
      const GeneratedProgram program = GenerateProgram(seed, plan.options);
      WriteProgram(program);
      // A program whose tick ran away ends the set: every further one could take as long.
      const std::vector<Tick> plain = Play(program, plan, true);
      if (plain.back().ranAway) {
        ADD_FAILURE() << RanAway(seed, program, plan, plain, true);
        break;
      }
      const std::vector<Tick> fast = Play(program, plan, false);
      if (fast.back().ranAway) {
        ADD_FAILURE() << RanAway(seed, program, plan, fast, false);
        break;
      }
      if (const int tick = FirstDifference(plain, fast); tick >= 0) {
        ++failures;
        ADD_FAILURE() << Report(seed, program, plan, tick, plain[static_cast<size_t>(tick)].outcome,
                                fast[static_cast<size_t>(tick)].outcome);
      }
    }
    NoteNothingRunning();
    return seed - first == count;
  }
};

TEST_F(RandomPrograms, EndEveryTickAsTheHandlersDo) {
  const uint64_t count = FromEnvironment("QOR_RANDOM_PROGRAMS", kPrograms);
  const bool all = RunPrograms(FromEnvironment("QOR_RANDOM_SEED", kFirstSeed), count, false);
  // The set reaches every kind of run node (the kinds are counted since the fixture's reset); a set
  // its failures stopped early says nothing of them.
  if (count >= kPrograms && all) {
    const std::vector<std::string> never = vrb::RunKindsNeverCompiled();
    std::string names;
    for (const std::string& name : never) names += "\n  " + name;
    EXPECT_TRUE(never.empty()) << "No program made a run with these node kinds:" << names;
  }
}

TEST_F(RandomPrograms, WithADeepRecursionEndEveryTickAsTheHandlersDo) {
  RunPrograms(FromEnvironment("QOR_RANDOM_SEED", kFirstSeed),
              FromEnvironment("QOR_RANDOM_DEEP_PROGRAMS", kDeepPrograms), true);
}

}  // namespace
