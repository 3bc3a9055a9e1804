// Interpreter speed: four loops (integer add/compare/jump, call/return, variable access through
// references, string concatenation) in opcodes per second, side by side with the same loops in
// Lua 5.4; allocations per opcode; and the time of a frame with 1,000 idle processes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

#include "game/Core/FileCache.h"
#include "game/Core/Path.h"
#include "game/Core/Task.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/system/GameOps.h"
#include "game/SubSystem/script/TaskVelProcess.h"
#include "game/SubSystem/script/VelVariable.h"
#include "platform/files/GameFiles.h"
#include "tests/support/TempGameFolder.h"
#include "tests/support/VrbAssembler.h"

// Every allocation of the program is counted. The replacements are kept out of line, so that the
// compiler never pairs an inlined free with an allocation it saw made by new.
namespace {
std::atomic<uint64_t> g_allocations {0};
}

__attribute__((noinline)) void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

using namespace QorTest;

namespace {

constexpr int32_t kIterations = 100000;

// Both sides are timed in CPU seconds of the process (Lua's os.clock() measures the same), in
// samples of kIterations loop iterations, and each side's figure is its best (least disturbed)
// sample: on a machine shared with other work the ratio then compares like with like.
double CpuSeconds() {
  timespec now {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
constexpr int kLuaSamples = 200;

class IdleSystem : public Qor::CSystem {
public:
  void Update() override {}
  void Draw() override {}
};

// A game folder, script manager and task manager for the benchmark's life.
struct Environment {
  Environment() {
    Qor::Platform::SetGameRoot(folder.Path());
    Qor::SetDataRoot(folder.Path());
    tasks.MakeCurrent();
    tasks.ChangeSystem([] { new IdleSystem; });
  }
  void Load(const VrbScript& script) {
    folder.WriteFile("Data/Map/global.vrb", script.Build());
    Qor::CFileCache::Get().Reset();
    manager.LoadGlobalScript(Qor::MakePath(Qor::FolderKind::Map, "global.vrb"));
  }
  TempGameFolder folder;
  bool gameOpsInstalled = (InstallGameOps(), true);
  CScriptManager manager;
  Qor::CTaskManager tasks;
};

Environment& Env() {
  static Environment environment;
  return environment;
}

// The loop head and the counter step, on local 0: i < n ... i = i + 1.
void LoopHead(VrbFunction& f, int32_t n) {
  f.Label("top").Var(vrb::IntValue, VScope::Local, 0).Int(n).Op(vrb::Lt).JumpTo(vrb::JumpIfFalse, "done");
}
void LoopTail(VrbFunction& f) {
  f.Var(vrb::IntRef, VScope::Local, 0).Var(vrb::IntValue, VScope::Local, 0).Int(1).Op(vrb::Add).Op(vrb::AssignInt);
  f.JumpTo(vrb::Jump, "top").Label("done").Yield();
}
void PlusOne(VrbFunction& f, uint8_t refBase, VScope scope, int16_t index) {
  f.Var(refBase, scope, index).Var(vrb::IntValue, scope, index).Int(1).Op(vrb::Add).Op(vrb::AssignInt);
}

struct Loop {
  const char* name;
  int opsPerIteration;  // opcodes executed per loop iteration (callee included)
  std::function<void(VrbScript&)> build;
  const char* lua;  // the same loop; N is the iteration count
};

const Loop kLoops[] = {
    {"int_add_compare_jump", 10,
     [](VrbScript& s) {
       auto& f = s.Function(0, 1);
       LoopHead(f, kIterations);
       LoopTail(f);
     },
     "local i = 0\nwhile i < N do i = i + 1 end\n"},
    {"call_return", 18,
     [](VrbScript& s) {
       auto& f = s.Function(0, 2);
       LoopHead(f, kIterations);
       f.Var(vrb::IntRef, VScope::Local, 1).Var(vrb::IntValue, VScope::Local, 1).Call(GlobalFn(1)).Op(vrb::AssignInt);
       LoopTail(f);
       s.Function(1, 0, true).Var(vrb::IntValue, VScope::Local, 0).Int(1).Op(vrb::Add).Return();
     },
     "local function f(x) return x + 1 end\nlocal i, s = 0, 0\nwhile i < N do s = f(s); i = i + 1 end\n"},
    {"variables_through_references", 22,
     [](VrbScript& s) {
       s.Counts(1, 0, 0, 1);
       auto& f = s.Function(0, 1);
       LoopHead(f, kIterations);
       PlusOne(f, vrb::IntRef, VScope::Global, 0);
       f.Int(3).Var(vrb::IntElementRef, VScope::Global, 0).Int(3).Var(vrb::IntElementRef, VScope::Global, 0).Int(1)
           .Op(vrb::Add).Op(vrb::AssignInt);
       LoopTail(f);
     },
     "g = 0\na = {0, 0, 0, 0}\nlocal i = 0\nwhile i < N do g = g + 1; a[4] = a[4] + 1; i = i + 1 end\n"},
    {"string_concatenation", 15,
     [](VrbScript& s) {
       auto& f = s.Function(0, 4);
       for (int16_t i = 1; i <= 3; ++i) f.Op(vrb::DeclString).I16(i);
       f.Var(vrb::StringRef, VScope::Local, 1).Str("ab").Op(vrb::AssignString);
       f.Var(vrb::StringRef, VScope::Local, 2).Str("cd").Op(vrb::AssignString);
       LoopHead(f, kIterations);
       f.Var(vrb::StringRef, VScope::Local, 3).Var(vrb::StringValue, VScope::Local, 1)
           .Var(vrb::StringValue, VScope::Local, 2).Op(vrb::Concat).Op(vrb::AssignString);
       LoopTail(f);
     },
     "local a, b, t = 'ab', 'cd', ''\nlocal i = 0\nwhile i < N do t = a .. b; i = i + 1 end\n"},
};

struct Figures {
  double ourIterationsPerSecond = 0;
  double ourOpsPerSecond = 0;
  double allocationsPerOp = 0;
  double luaIterationsPerSecond = 0;
};
std::map<std::string, Figures> g_figures;

void BM_Script(benchmark::State& state, const Loop& loop) {
  Environment& env = Env();
  VrbScript script;
  loop.build(script);
  env.Load(script);
  uint64_t allocations = 0;
  double best = 0;
  for (auto _ : state) {
    auto task = CTaskVelProcess::Start(GlobalFn(0));
    const uint64_t before = g_allocations.load(std::memory_order_relaxed);
    const double start = CpuSeconds();
    task->GetProcess()->Run();
    const double end = CpuSeconds();
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    if (best == 0 || end - start < best) best = end - start;
    task->End();
    // The ended task leaves the task manager (and its process the process table) at the next
    // update: without one, a fast loop's many samples would fill the table and later starts
    // would be refused.
    env.tasks.Update();
  }
  const double iterations = static_cast<double>(state.iterations()) * kIterations;
  const double ops = iterations * loop.opsPerIteration;
  state.counters["ops/s"] = benchmark::Counter(ops, benchmark::Counter::kIsRate);
  state.counters["allocs/op"] = static_cast<double>(allocations) / ops;
  Figures& figures = g_figures[loop.name];
  figures.ourIterationsPerSecond = kIterations / best;
  figures.ourOpsPerSecond = kIterations * loop.opsPerIteration / best;
  figures.allocationsPerOp = static_cast<double>(allocations) / ops;
}

#ifdef QOR_LUA54
// Runs the loop kLuaSamples times in the lua5.4 program, which times each run itself (CPU
// seconds) and prints the best.
double RunLua(const Loop& loop) {
  char path[] = "/tmp/qor_bench_lua_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return -1;
  const std::string code = "local N = " + std::to_string(kIterations) + "\nlocal best = math.huge\nfor r = 1, " +
                           std::to_string(kLuaSamples) + " do\nlocal clock = os.clock()\n" + loop.lua +
                           "local t = os.clock() - clock\nif t < best then best = t end\nend\n"
                           "io.write(string.format('%.9f', best))\n";
  const bool written = write(fd, code.data(), code.size()) == static_cast<ssize_t>(code.size());
  close(fd);
  double seconds = -1;
  if (written) {
    const std::string command = std::string(QOR_LUA54) + " " + path;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
      pclose(pipe);
    }
  }
  unlink(path);
  return seconds;
}

void BM_Lua(benchmark::State& state, const Loop& loop) {
  double best = 0;
  for (auto _ : state) {
    const double seconds = RunLua(loop);
    if (seconds <= 0) {
      state.SkipWithError("lua5.4 failed");
      return;
    }
    state.SetIterationTime(seconds);
    if (best == 0 || seconds < best) best = seconds;
  }
  state.counters["loop it/s"] = kIterations / best;
  g_figures[loop.name].luaIterationsPerSecond = kIterations / best;
}
#endif

// 1,000 processes that only yield: one frame of the task manager.
void BM_IdleProcessesFrame(benchmark::State& state) {
  Environment& env = Env();
  VrbScript script;
  script.Function().Label("top").Yield().JumpTo(vrb::Jump, "top");
  env.Load(script);
  for (int i = 0; i < 1000; ++i) CTaskVelProcess::Start(GlobalFn(0));
  env.tasks.Update();
  for (auto _ : state) env.tasks.Update();
  env.tasks.ChangeSystem([] { new IdleSystem; });
}
BENCHMARK(BM_IdleProcessesFrame)->Unit(benchmark::kMicrosecond);

void Register() {
  for (const Loop& loop : kLoops) {
    benchmark::RegisterBenchmark((std::string("script/") + loop.name).c_str(), BM_Script, std::cref(loop))
        ->Unit(benchmark::kMillisecond);
#ifdef QOR_LUA54
    benchmark::RegisterBenchmark((std::string("lua/") + loop.name).c_str(), BM_Lua, std::cref(loop))
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
#endif
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // The last column is our time per loop iteration over Lua's (best CPU-time sample on both sides): below 1 is
  // faster than Lua.
  std::printf("\n%-30s %14s %14s %12s %14s %12s\n", "loop", "ours ops/s", "ours it/s", "allocs/op", "lua it/s",
              "ours/lua");
  for (const Loop& loop : kLoops) {
    auto it = g_figures.find(loop.name);
    if (it == g_figures.end()) continue;
    const Figures& f = it->second;
    const double ratio = f.ourIterationsPerSecond > 0 && f.luaIterationsPerSecond > 0
                             ? f.luaIterationsPerSecond / f.ourIterationsPerSecond
                             : 0;
    std::printf("%-30s %14.3e %14.3e %12.4f %14.3e %12.2f\n", loop.name, f.ourOpsPerSecond, f.ourIterationsPerSecond,
                f.allocationsPerOp, f.luaIterationsPerSecond, ratio);
  }
  return 0;
}
