// Random structured programs (tests/support/ProgramGenerator) run both ways from the same start:
// every opcode through its handler, and the run loop's fast route. After every tick the
// variables (global and map), every live process's record and pcs, the log and the halt must be
// the same. Some runs happen while the program is closing (every tick gives up at its first quit
// check, so the checks must fall after the same opcode), some change the map script between two
// ticks. A difference is reported with the seed, the tick, both states as text and the program's
// listing.
//
// A second set starts each program with a recursion thousands of calls deep, whose frames fill
// the value stack many times its first reservation, with texts, arrays and references among the
// ints it passes on.
//
// The sets are fixed; QOR_RANDOM_PROGRAMS=<count> (QOR_RANDOM_DEEP_PROGRAMS=<count> for the deep
// set) and QOR_RANDOM_SEED=<first seed> run others (scripts/random-programs runs long ones in an
// optimised build).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/Core/QuitWatch.h"
#include "game/SubSystem/script/vm/VelProcessPlan.h"
#include "tests/script/engine/ScriptTestBed.h"
#include "tests/support/ProgramGenerator.h"
#include "tests/support/ScriptOutcome.h"

#if defined(__SANITIZE_ADDRESS__)
#define QOR_RANDOM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_RANDOM_SANITIZED 1
#endif
#endif

using namespace QorTest;

namespace {

constexpr uint64_t kFirstSeed = 1;
constexpr uint64_t kPrograms = 1500;
constexpr uint64_t kDeepPrograms = 300;

// Which program runs, for the last words of a crash: a sanitizer's report or a fatal signal ends
// the process before the test can report anything, and the seed is what reproduces it.
char g_running[256];
size_t g_runningLength = 0;

void SayWhichProgram() {
  if (g_runningLength > 0 && ::write(STDERR_FILENO, g_running, g_runningLength) < 0) return;
}

extern "C" void OnFatalSignal(int signal) {
  SayWhichProgram();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

#ifdef QOR_RANDOM_SANITIZED
// Hooks a program may provide: AddressSanitizer ends its report with the summary through the
// first, UndefinedBehaviorSanitizer calls the second before each report.
extern "C" void __sanitizer_report_error_summary(const char* summary) {
  if (::write(STDERR_FILENO, summary, std::strlen(summary)) < 0 || ::write(STDERR_FILENO, "\n", 1) < 0) return;
  SayWhichProgram();
}
extern "C" void __ubsan_on_report() { SayWhichProgram(); }
#endif

namespace {

// Notes the program that runs from here on and, the first time, has crashes say it. A
// sanitizer build keeps the sanitizers' own signal handlers (they report where it crashed).
// The command that runs one program alone.
std::string RunsAlone(uint64_t seed, bool deep) {
  return "QOR_RANDOM_SEED=" + std::to_string(seed) + (deep ? " QOR_RANDOM_DEEP_PROGRAMS=1" : " QOR_RANDOM_PROGRAMS=1") +
         " script_engine_test --gtest_filter='RandomPrograms." +
         (deep ? "WithADeepRecursionEndEveryTickAsTheHandlersDo" : "EndEveryTickAsTheHandlersDo") + "'";
}

void NoteRunning(uint64_t seed, bool deep) {
  static const bool installed = [] {
#ifndef QOR_RANDOM_SANITIZED
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal, &OnFatalSignal);
#endif
    return true;
  }();
  (void)installed;
  const int n = std::snprintf(g_running, sizeof g_running, "\nRandom program %llu was running (%s runs it alone).\n",
                              static_cast<unsigned long long>(seed), RunsAlone(seed, deep).c_str());
  g_runningLength = n > 0 ? static_cast<size_t>(n) : 0;
}

void NoteNothingRunning() { g_runningLength = 0; }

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
    std::string state;  // as text, only when asked for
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
    Start(program.entry);
    std::vector<Tick> ticks;
    const int last = describeTick >= 0 ? describeTick : plan.ticks - 1;
    for (int tick = 0; tick <= last; ++tick) {
      Frame();
      if (tick == plan.mapChangeAfterTick) manager->LoadMapScript(2);
      Tick& t = ticks.emplace_back();
      t.outcome = CaptureOutcome(*manager, Log());
      if (tick == describeTick) t.state = DescribeScriptState(*manager);
    }
    vrb::SetHandlerOnlyPlans(false);
    return ticks;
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

  // Runs count programs from seed first both ways; stops after the third that differs.
  void RunPrograms(uint64_t first, uint64_t count, bool deep) {
    int failures = 0;
    for (uint64_t seed = first; seed - first < count && failures < 3; ++seed) {
      NoteRunning(seed, deep);
      const RunPlan plan = RunPlanFor(seed, deep);
      const GeneratedProgram program = GenerateProgram(seed, plan.options);
      WriteProgram(program);
      const std::vector<Tick> plain = Play(program, plan, true);
      const std::vector<Tick> fast = Play(program, plan, false);
      if (const int tick = FirstDifference(plain, fast); tick >= 0) {
        ++failures;
        ADD_FAILURE() << Report(seed, program, plan, tick, plain[static_cast<size_t>(tick)].outcome,
                                fast[static_cast<size_t>(tick)].outcome);
      }
    }
    NoteNothingRunning();
  }
};

TEST_F(RandomPrograms, EndEveryTickAsTheHandlersDo) {
  const uint64_t count = FromEnvironment("QOR_RANDOM_PROGRAMS", kPrograms);
  RunPrograms(FromEnvironment("QOR_RANDOM_SEED", kFirstSeed), count, false);
  // The set reaches every kind of run node (the kinds are counted since the fixture's reset).
  if (count >= kPrograms) {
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
