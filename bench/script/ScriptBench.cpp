// Interpreter speed: loops in the forms a game's scripts are made of (integer expressions, globals
// and locals, calls, array elements, strings with literals and variables, bools) in opcodes per
// second and allocations per opcode; whole programs as games run them (ScriptPrograms.cpp); each
// loop and program side by side with the same one in Lua 5.4, both in CPU time with their rounds
// interleaved; and the time of a frame with 1,000 idle processes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include "bench/script/ScriptForms.h"
#include "bench/script/ScriptPrograms.h"
#include "game/Core/FileCache.h"
#include "game/Core/Path.h"
#include "game/Core/Task.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/variables/VelVariable.h"
#include "game/SubSystem/script/vm/Interpreter.h"
#include "game/SubSystem/script/vm/TaskVelProcess.h"
#include "game/SubSystem/script/vm/VelProcessPlan.h"
#include "game/SubSystem/system/GameOps.h"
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
// samples of kIterations loop iterations; a side's figure for a stretch of samples is its best
// (least disturbed) one.
double CpuSeconds() {
  timespec now {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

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

using QorBench::Global;
using QorBench::K;
using QorBench::Local;
using QorBench::Program;
using QorBench::Programs;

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

// Loops in the forms a game's scripts are written in: literals and variables as operands,
// element values and element references, constant and variable indexes, strings compared with
// literals, integer expressions of several operators, calls with one and several parameters,
// global and local variables. Local 0 is the loop counter throughout.
const Loop kLoops[] = {
    {"int_add_compare_jump", 10,
     [](VrbScript& s) {
       auto& f = s.Function(0, 1);
       LoopHead(f, kIterations);
       LoopTail(f);
     },
     "local i = 0\nwhile i < N do i = i + 1 end\n"},
    {"int_expression_locals", 34,
     [](VrbScript& s) {
       // x = (x * 3 + i) % 1009 - (i & 7); y = x / 4 + y * 2 ^ i
       auto& f = s.Function(0, 3);
       LoopHead(f, kIterations);
       Local(f, vrb::IntRef, 1);
       Local(f, vrb::IntValue, 1);
       K(f, 3);
       f.Op(vrb::Mul);
       Local(f, vrb::IntValue, 0).Op(vrb::Add);
       K(f, 1009);
       f.Op(vrb::Mod);
       Local(f, vrb::IntValue, 0);
       K(f, 7);
       f.Op(vrb::And).Op(vrb::Sub).Op(vrb::AssignInt);
       Local(f, vrb::IntRef, 2);
       Local(f, vrb::IntValue, 1);
       K(f, 4);
       f.Op(vrb::Div);
       Local(f, vrb::IntValue, 2);
       K(f, 2);
       f.Op(vrb::Mul).Op(vrb::Add);
       Local(f, vrb::IntValue, 0).Op(vrb::Xor).Op(vrb::AssignInt);
       LoopTail(f);
     },
     "local i, x, y = 0, 0, 0\nwhile i < N do x = (x * 3 + i) % 1009 - (i & 7); y = x // 4 + y * 2 ~ i; i = i + 1 "
     "end\n"},
    {"int_globals", 19,
     [](VrbScript& s) {
       // g1 = 0; while g1 < n do g2 = g2 + g1 * 2 - g3; g1 = g1 + 1 end, all globals
       s.Counts(3, 0, 0);
       auto& f = s.Function(0, 0);
       Global(f, vrb::IntRef, 0);
       K(f, 0);
       f.Op(vrb::AssignInt);
       f.Label("top");
       Global(f, vrb::IntValue, 0).Int(kIterations).Op(vrb::Lt).JumpTo(vrb::JumpIfFalse, "done");
       Global(f, vrb::IntRef, 1);
       Global(f, vrb::IntValue, 1);
       Global(f, vrb::IntValue, 0);
       K(f, 2);
       f.Op(vrb::Mul).Op(vrb::Add);
       Global(f, vrb::IntValue, 2).Op(vrb::Sub).Op(vrb::AssignInt);
       Global(f, vrb::IntRef, 0);
       Global(f, vrb::IntValue, 0);
       K(f, 1);
       f.Op(vrb::Add).Op(vrb::AssignInt);
       f.JumpTo(vrb::Jump, "top").Label("done").Yield();
     },
     "g1, g2, g3 = 0, 0, 5\nwhile g1 < N do g2 = g2 + g1 * 2 - g3; g1 = g1 + 1 end\n"},
    {"call_return", 18,
     [](VrbScript& s) {
       auto& f = s.Function(0, 2);
       LoopHead(f, kIterations);
       f.Var(vrb::IntRef, VScope::Local, 1).Var(vrb::IntValue, VScope::Local, 1).Call(GlobalFn(1)).Op(vrb::AssignInt);
       LoopTail(f);
       s.Function(1, 0, true).Var(vrb::IntValue, VScope::Local, 0).Int(1).Op(vrb::Add).Return();
     },
     "local function f(x) return x + 1 end\nlocal i, s = 0, 0\nwhile i < N do s = f(s); i = i + 1 end\n"},
    {"call_three_parameters", 24,
     [](VrbScript& s) {
       // s = f(s, i, 3) with f(a, b, c) = (a + b * c) & 65535
       auto& f = s.Function(0, 2);
       LoopHead(f, kIterations);
       Local(f, vrb::IntRef, 1);
       Local(f, vrb::IntValue, 1);
       Local(f, vrb::IntValue, 0);
       K(f, 3);
       f.Call(GlobalFn(1)).Op(vrb::AssignInt);
       LoopTail(f);
       auto& g = s.Function(3, 0, true);
       Local(g, vrb::IntValue, 0);
       Local(g, vrb::IntValue, 1);
       Local(g, vrb::IntValue, 2).Op(vrb::Mul).Op(vrb::Add);
       K(g, 65535);
       g.Op(vrb::And).Return();
     },
     "local function f(a, b, c) return (a + b * c) & 65535 end\nlocal i, s = 0, 0\nwhile i < N do s = f(s, i, 3); "
     "i = i + 1 end\n"},
    {"call_procedure_global", 21,
     [](VrbScript& s) {
       // add(i, 2) with add(a, b): g = g + a * b (no result)
       s.Counts(1, 0, 0);
       auto& f = s.Function(0, 1);
       LoopHead(f, kIterations);
       Local(f, vrb::IntValue, 0);
       K(f, 2);
       f.Call(GlobalFn(1));
       LoopTail(f);
       auto& g = s.Function(2, 0, false);
       Global(g, vrb::IntRef, 0);
       Global(g, vrb::IntValue, 0);
       Local(g, vrb::IntValue, 0);
       Local(g, vrb::IntValue, 1).Op(vrb::Mul).Op(vrb::Add).Op(vrb::AssignInt).Return();
     },
     "g = 0\nfunction add(a, b) g = g + a * b end\nlocal i = 0\nwhile i < N do add(i, 2); i = i + 1 end\n"},
    {"element_value_constant_index", 17,
     [](VrbScript& s) {
       // a[3] = a[3] + 1 reading the element's value, a a global int array
       s.Counts(0, 0, 0, 1);
       auto& f = s.Function(0, 1);
       LoopHead(f, kIterations);
       K(f, 3);
       Global(f, vrb::IntElementRef, 0);
       K(f, 3);
       Global(f, vrb::IntElement, 0);
       K(f, 1);
       f.Op(vrb::Add).Op(vrb::AssignInt);
       LoopTail(f);
     },
     "a = {0, 0, 0, 0}\nlocal i = 0\nwhile i < N do a[4] = a[4] + 1; i = i + 1 end\n"},
    {"element_value_variable_index", 22,
     [](VrbScript& s) {
       // a[j] = a[j] + i; j = i & 7, a a global int array, j a local
       s.Counts(0, 0, 0, 1);
       auto& f = s.Function(0, 2);
       LoopHead(f, kIterations);
       Local(f, vrb::IntValue, 1);
       Global(f, vrb::IntElementRef, 0);
       Local(f, vrb::IntValue, 1);
       Global(f, vrb::IntElement, 0);
       Local(f, vrb::IntValue, 0).Op(vrb::Add).Op(vrb::AssignInt);
       Local(f, vrb::IntRef, 1);
       Local(f, vrb::IntValue, 0);
       K(f, 7);
       f.Op(vrb::And).Op(vrb::AssignInt);
       LoopTail(f);
     },
     "a = {0, 0, 0, 0, 0, 0, 0, 0}\nlocal i, j = 0, 0\nwhile i < N do a[j + 1] = a[j + 1] + i; j = i & 7; i = i + 1 "
     "end\n"},
    {"element_local_array", 26,
     [](VrbScript& s) {
       // b[i & 7] = i; t = t + b[(i + 3) & 7], b a local int array
       auto& f = s.Function(0, 3);
       f.Op(vrb::DeclIntArray).I16(1);
       LoopHead(f, kIterations);
       Local(f, vrb::IntValue, 0);
       K(f, 7);
       f.Op(vrb::And);
       Local(f, vrb::IntElementRef, 1);
       Local(f, vrb::IntValue, 0).Op(vrb::AssignInt);
       Local(f, vrb::IntRef, 2);
       Local(f, vrb::IntValue, 2);
       Local(f, vrb::IntValue, 0);
       K(f, 3);
       f.Op(vrb::Add);
       K(f, 7);
       f.Op(vrb::And);
       Local(f, vrb::IntElement, 1).Op(vrb::Add).Op(vrb::AssignInt);
       LoopTail(f);
     },
     "local b = {}\nlocal i, t = 0, 0\nwhile i < N do b[(i & 7) + 1] = i; t = t + (b[((i + 3) & 7) + 1] or 0); "
     "i = i + 1 end\n"},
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
    {"string_literal_concatenation", 18,
     [](VrbScript& s) {
       // t = t .. "abc"; t = "x", t a local
       auto& f = s.Function(0, 2);
       f.Op(vrb::DeclString).I16(1);
       LoopHead(f, kIterations);
       Local(f, vrb::StringRef, 1);
       Local(f, vrb::StringValue, 1).Str("abc").Op(vrb::Concat).Op(vrb::AssignString);
       Local(f, vrb::StringRef, 1).Str("x").Op(vrb::AssignString);
       LoopTail(f);
     },
     "local t = ''\nlocal i = 0\nwhile i < N do t = t .. 'abc'; t = 'x'; i = i + 1 end\n"},
    {"string_globals_and_literal", 17,
     [](VrbScript& s) {
       // g0 = g1 .. "-" .. g2, all global strings
       s.Counts(0, 0, 3);
       auto& f = s.Function(0, 1);
       Global(f, vrb::StringRef, 1).Str("name").Op(vrb::AssignString);
       Global(f, vrb::StringRef, 2).Str("value").Op(vrb::AssignString);
       LoopHead(f, kIterations);
       Global(f, vrb::StringRef, 0);
       Global(f, vrb::StringValue, 1).Str("-").Op(vrb::Concat);
       Global(f, vrb::StringValue, 2).Op(vrb::Concat).Op(vrb::AssignString);
       LoopTail(f);
     },
     "g1, g2 = 'name', 'value'\nlocal i = 0\nwhile i < N do g0 = g1 .. '-' .. g2; i = i + 1 end\n"},
    {"string_compared_with_literal", 28,
     [](VrbScript& s) {
       // if t == "abc" then n = n + 1 end; if t != "abd" then n = n + 2 end, t a local
       auto& f = s.Function(0, 3);
       f.Op(vrb::DeclString).I16(1);
       Local(f, vrb::StringRef, 1).Str("abc").Op(vrb::AssignString);
       LoopHead(f, kIterations);
       Local(f, vrb::StringValue, 1).Str("abc").Op(vrb::StrEq).JumpTo(vrb::JumpIfFalse, "a");
       PlusOne(f, vrb::IntRef, VScope::Local, 2);
       f.Label("a");
       Local(f, vrb::StringValue, 1).Str("abd").Op(vrb::StrNe).JumpTo(vrb::JumpIfFalse, "b");
       PlusOne(f, vrb::IntRef, VScope::Local, 2);
       f.Label("b");
       LoopTail(f);
     },
     "local t, n = 'abc', 0\nlocal i = 0\nwhile i < N do if t == 'abc' then n = n + 1 end; if t ~= 'abd' then "
     "n = n + 1 end; i = i + 1 end\n"},
    {"string_array_element", 18,
     [](VrbScript& s) {
       // t = names[i & 3] .. "!", names a global string array
       s.Counts(0, 0, 0, 0, 0, 1);
       auto& f = s.Function(0, 2);
       f.Op(vrb::DeclString).I16(1);
       for (int e = 0; e < 4; ++e) {
         K(f, static_cast<uint32_t>(e));
         Global(f, vrb::StringElementRef, 0).Str(std::string("name") + char('0' + e)).Op(vrb::AssignString);
       }
       LoopHead(f, kIterations);
       Local(f, vrb::StringRef, 1);
       Local(f, vrb::IntValue, 0);
       K(f, 3);
       f.Op(vrb::And);
       Global(f, vrb::StringElement, 0).Str("!").Op(vrb::Concat).Op(vrb::AssignString);
       LoopTail(f);
     },
     "names = {'name0', 'name1', 'name2', 'name3'}\nlocal t = ''\nlocal i = 0\nwhile i < N do t = names[(i & 3) + "
     "1] .. '!'; i = i + 1 end\n"},
    {"bool_flag", 18,
     [](VrbScript& s) {
       // f = not f; if f then n = n + 1 end, f a local bool (18 opcodes: 16 or 21 in turn)
       auto& f = s.Function(0, 3);
       f.Op(vrb::DeclBool).I16(1);
       LoopHead(f, kIterations);
       Local(f, vrb::BoolRef, 1);
       Local(f, vrb::BoolValue, 1).Op(vrb::Not).Op(vrb::AssignBool);
       Local(f, vrb::BoolValue, 1).JumpTo(vrb::JumpIfFalse, "skip");
       PlusOne(f, vrb::IntRef, VScope::Local, 2);
       f.Label("skip");
       LoopTail(f);
     },
     "local f, n = false, 0\nlocal i = 0\nwhile i < N do f = not f; if f then n = n + 1 end; i = i + 1 end\n"},
};

struct Figures {
  double ourOpsPerSecond = 0;
  double allocationsPerOp = 0;
};
std::map<std::string, Figures> g_figures;

// One run of function 0 of the loaded script (the first tick of a fresh process) in CPU seconds;
// its allocations are added to *allocations, and *ended says whether the process ended in it.
double RunOurs(Environment& env, uint64_t* allocations, bool* ended = nullptr) {
  auto task = CTaskVelProcess::Start(GlobalFn(0));
  const uint64_t before = g_allocations.load(std::memory_order_relaxed);
  const double start = CpuSeconds();
  const bool alive = task->GetProcess()->Run();
  const double end = CpuSeconds();
  *allocations += g_allocations.load(std::memory_order_relaxed) - before;
  if (ended != nullptr) *ended = !alive;
  task->End();
  // The ended task leaves the task manager (and its process the process table) at the next
  // update: without one, a fast loop's many samples would fill the table and later starts
  // would be refused.
  env.tasks.Update();
  return end - start;
}

void LoadLoop(Environment& env, const Loop& loop) {
  VrbScript script;
  loop.build(script);
  env.Load(script);
}

void BM_Script(benchmark::State& state, const Loop& loop) {
  Environment& env = Env();
  LoadLoop(env, loop);
  uint64_t allocations = 0;
  double best = 0;
  for (auto _ : state) {
    const double seconds = RunOurs(env, &allocations);
    if (best == 0 || seconds < best) best = seconds;
  }
  const double ops = static_cast<double>(state.iterations()) * kIterations * loop.opsPerIteration;
  state.counters["ops/s"] = benchmark::Counter(ops, benchmark::Counter::kIsRate);
  state.counters["allocs/op"] = static_cast<double>(allocations) / ops;
  Figures& figures = g_figures[loop.name];
  figures.ourOpsPerSecond = kIterations * loop.opsPerIteration / best;
  figures.allocationsPerOp = static_cast<double>(allocations) / ops;
}

// Runs a Lua chunk in the lua5.4 program and gives what it wrote; false when it fails (or when
// there is no lua5.4).
bool RunLuaChunk([[maybe_unused]] const std::string& code, [[maybe_unused]] std::string* output) {
#ifdef QOR_LUA54
  char path[] = "/tmp/qor_bench_lua_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  const bool written = write(fd, code.data(), code.size()) == static_cast<ssize_t>(code.size());
  close(fd);
  bool ran = false;
  if (written) {
    const std::string command = std::string(QOR_LUA54) + " " + path;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[256];
      output->clear();
      while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output->append(buffer);
      ran = pclose(pipe) == 0;
    }
  }
  unlink(path);
  return ran;
#else
  return false;
#endif
}

// Whole programs. Their opcodes are counted once on the handlers' route: every opcode goes through
// the handler table (none is run by the run loop itself or in a sequence) and the table's entries
// are, for that run, a counter in front of the interpreter's own handlers. That run computes the
// checksum on the plain route besides: it has to agree with the run loop's and with Lua's.
struct ProgramFigures {
  uint64_t opcodes = 0;  // opcodes of one run
  double ourOpsPerSecond = 0;
  double allocationsPerOp = 0;
  int32_t checksum = 0;
};
std::map<std::string, ProgramFigures> g_programFigures;

void LoadProgram(Environment& env, const Program& program) {
  VrbScript script;
  program.build(script, program.n);
  env.Load(script);
}

int32_t& ChecksumOf(Environment& env) { return env.manager.GetGlobalVariables()->ints.at(0); }

std::array<OpHandler, 256> g_interpreterHandlers;
uint64_t g_opcodesCounted = 0;
OpResult CountingHandler(CVelProcess& process, uint8_t op) {
  ++g_opcodesCounted;
  return g_interpreterHandlers[op](process, op);
}

// One run of the program on the handlers' route, counting its opcodes; its checksum.
int32_t RunCounted(Environment& env, const Program& program, uint64_t* opcodes, bool* ended) {
  vrb::SetHandlerOnlyPlans(true);
  LoadProgram(env, program);
  ChecksumOf(env) = std::numeric_limits<int32_t>::min();
  InstallOps([](OpHandler* table) {
    std::copy(table, table + 256, g_interpreterHandlers.begin());
    std::fill(table, table + 256, &CountingHandler);
  });
  g_opcodesCounted = 0;
  uint64_t allocations = 0;
  RunOurs(env, &allocations, ended);
  *opcodes = g_opcodesCounted;
  InstallOps([](OpHandler* table) { std::copy(g_interpreterHandlers.begin(), g_interpreterHandlers.end(), table); });
  vrb::SetHandlerOnlyPlans(false);
  return ChecksumOf(env);
}

// The program in Lua: its checksum from a first run, then the best CPU time of `samples` runs.
std::string LuaProgramChunk(const Program& program, int samples) {
  return "local N = " + std::to_string(program.n) + "\n" + program.lua +
         "local check = run()\nlocal best = math.huge\nfor sample = 1, " + std::to_string(samples) +
         " do\nlocal clock = os.clock()\nrun()\nlocal t = os.clock() - clock\nif t < best then best = t end\nend\n"
         "io.write(string.format('%d %.9f', check, best))\n";
}
[[maybe_unused]] bool RunLuaProgram(const Program& program, int samples, int64_t* checksum, double* seconds) {
  std::string output;
  if (!RunLuaChunk(LuaProgramChunk(program, samples), &output)) return false;
  long long value = 0;
  if (std::sscanf(output.c_str(), "%lld %lf", &value, seconds) != 2) return false;
  *checksum = value;
  return true;
}

// Before a program is timed: it ends within its first tick, and its checksum is the same on the
// run loop's route, on the handlers' route and in Lua. Otherwise *failure says what differs.
bool CheckProgram(Environment& env, const Program& program, ProgramFigures* figures, std::string* failure) {
  LoadProgram(env, program);
  ChecksumOf(env) = std::numeric_limits<int32_t>::min();
  bool ended = false;
  uint64_t allocations = 0;
  RunOurs(env, &allocations, &ended);
  const int32_t ours = ChecksumOf(env);
  bool plainEnded = false;
  const int32_t plain = RunCounted(env, program, &figures->opcodes, &plainEnded);
  if (!ended || !plainEnded) {
    *failure = "the program did not end within its first tick";
    return false;
  }
  if (ours != plain) {
    *failure = "checksum " + std::to_string(ours) + " on the run loop's route, " + std::to_string(plain) +
               " on the handlers' route";
    return false;
  }
#ifdef QOR_LUA54
  int64_t lua = 0;
  double seconds = 0;
  if (!RunLuaProgram(program, 1, &lua, &seconds)) {
    *failure = "lua5.4 failed on the program's twin";
    return false;
  }
  if (lua != ours) {
    *failure = "checksum " + std::to_string(ours) + " here, " + std::to_string(lua) + " in Lua";
    return false;
  }
#endif
  figures->checksum = ours;
  return true;
}

void BM_Program(benchmark::State& state, const Program& program) {
  Environment& env = Env();
  ProgramFigures figures;
  std::string failure;
  if (!CheckProgram(env, program, &figures, &failure)) {
    std::fprintf(stderr, "program %s FAILED its check: %s; not timed\n", program.name, failure.c_str());
    state.SkipWithError(failure.c_str());
    return;
  }
  LoadProgram(env, program);
  uint64_t allocations = 0;
  double best = 0;
  bool allEnded = true;
  for (auto _ : state) {
    bool ended = false;
    const double seconds = RunOurs(env, &allocations, &ended);
    allEnded = allEnded && ended;
    if (best == 0 || seconds < best) best = seconds;
  }
  if (!allEnded) {
    state.SkipWithError("a run did not end within its first tick");
    return;
  }
  const double ops = static_cast<double>(state.iterations()) * static_cast<double>(figures.opcodes);
  state.counters["opcodes"] = static_cast<double>(figures.opcodes);
  state.counters["ops/s"] = benchmark::Counter(ops, benchmark::Counter::kIsRate);
  state.counters["allocs/op"] = static_cast<double>(allocations) / ops;
  figures.ourOpsPerSecond = static_cast<double>(figures.opcodes) / best;
  figures.allocationsPerOp = static_cast<double>(allocations) / ops;
  g_programFigures[program.name] = figures;
}

#ifdef QOR_LUA54
// The side-by-side comparison: rounds of samples, ours then Lua's for each loop or program in
// turn. The machine's speed may swing by more than half over a few seconds (a shared host), so a
// side's best over the whole comparison says more about when it ran than about its code: each
// round's two bests, taken a few milliseconds apart, are set against each other, and the figure
// is the median of the rounds' ratios.
constexpr int kRounds = 21;
constexpr int kSamplesPerRound = 5;

// Runs the loop kSamplesPerRound times in the lua5.4 program, which times each run itself (CPU
// seconds, as os.clock() measures) and prints the best; -1 when it fails.
double RunLua(const Loop& loop) {
  const std::string code = "local N = " + std::to_string(kIterations) + "\nlocal best = math.huge\nfor r = 1, " +
                           std::to_string(kSamplesPerRound) + " do\nlocal clock = os.clock()\n" + loop.lua +
                           "local t = os.clock() - clock\nif t < best then best = t end\nend\n"
                           "io.write(string.format('%.9f', best))\n";
  std::string output;
  double seconds = -1;
  if (!RunLuaChunk(code, &output) || std::sscanf(output.c_str(), "%lf", &seconds) != 1) return -1;
  return seconds;
}

// One loop's or program's rounds: each side's best in each round.
struct Rounds {
  std::vector<double> ours;
  std::vector<double> lua;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The figures printed for a row: each side's median best (in `unit`s), the median of the
// rounds' ratios and the spread of the middle half of those ratios.
struct Compared {
  double ours;
  double lua;
  double ratio;
  double low;
  double high;
};
Compared Compare(const Rounds& rounds, double unit) {
  std::vector<double> ratios;
  for (size_t i = 0; i < rounds.ours.size(); ++i) ratios.push_back(rounds.ours[i] / rounds.lua[i]);
  std::vector<double> sorted = ratios;
  std::sort(sorted.begin(), sorted.end());
  return {Median(rounds.ours) / unit, Median(rounds.lua) / unit, Median(ratios), sorted[sorted.size() / 4],
          sorted[sorted.size() * 3 / 4]};
}

// Our best of kSamplesPerRound runs of what env holds.
double OurBest(Environment& env) {
  uint64_t allocations = 0;
  double best = 0;
  for (int i = 0; i < kSamplesPerRound; ++i) {
    const double seconds = RunOurs(env, &allocations);
    if (best == 0 || seconds < best) best = seconds;
  }
  return best;
}

// Prints, for every loop the benchmark filter selected, ns per iteration on both sides and ours
// over Lua's (below 1 is faster than Lua) with its spread, then the worst loop.
void CompareLoopsWithLua() {
  std::vector<std::pair<const Loop*, Rounds>> rows;
  for (const Loop& loop : kLoops) {
    if (g_figures.count(loop.name) != 0) rows.push_back({&loop, {}});
  }
  if (rows.empty()) return;
  Environment& env = Env();
  for (int round = 0; round < kRounds; ++round) {
    for (auto& [loop, rounds] : rows) {
      LoadLoop(env, *loop);
      rounds.ours.push_back(OurBest(env));
      const double seconds = RunLua(*loop);
      if (seconds <= 0) {
        std::printf("lua5.4 failed on %s\n", loop->name);
        return;
      }
      rounds.lua.push_back(seconds);
    }
  }
  std::printf("\n%-30s %10s %10s %10s %13s %12s %10s\n", "loop (ns per iteration)", "ours", "lua 5.4", "ours/lua",
              "middle half", "ops/s", "allocs/op");
  const char* worst = nullptr;
  double worstRatio = 0;
  for (const auto& [loop, rounds] : rows) {
    const Compared c = Compare(rounds, 1e-9 * kIterations);
    const Figures& f = g_figures[loop->name];
    std::printf("%-30s %10.1f %10.1f %10.2f %6.2f-%-6.2f %12.3e %10.4f\n", loop->name, c.ours, c.lua, c.ratio, c.low,
                c.high, f.ourOpsPerSecond, f.allocationsPerOp);
    if (worst == nullptr || c.ratio > worstRatio) {
      worst = loop->name;
      worstRatio = c.ratio;
    }
  }
  std::printf("worst: %s at %.2f\n", worst, worstRatio);
}

// The same for every program the filter selected and that passed its check: µs per run on both
// sides, ours over Lua's, the opcodes of one run, then the worst program.
void CompareProgramsWithLua() {
  std::vector<std::pair<const Program*, Rounds>> rows;
  for (const Program& program : Programs()) {
    if (g_programFigures.count(program.name) != 0) rows.push_back({&program, {}});
  }
  if (rows.empty()) return;
  Environment& env = Env();
  for (int round = 0; round < kRounds; ++round) {
    for (auto& [program, rounds] : rows) {
      LoadProgram(env, *program);
      rounds.ours.push_back(OurBest(env));
      int64_t checksum = 0;
      double seconds = 0;
      if (!RunLuaProgram(*program, kSamplesPerRound, &checksum, &seconds)) {
        std::printf("lua5.4 failed on %s\n", program->name);
        return;
      }
      rounds.lua.push_back(seconds);
    }
  }
  std::printf("\n%-30s %10s %10s %10s %13s %10s %12s %10s\n", "program (us per run)", "ours", "lua 5.4", "ours/lua",
              "middle half", "opcodes", "ops/s", "allocs/op");
  const char* worst = nullptr;
  double worstRatio = 0;
  for (const auto& [program, rounds] : rows) {
    const Compared c = Compare(rounds, 1e-6);
    const ProgramFigures& f = g_programFigures[program->name];
    std::printf("%-30s %10.1f %10.1f %10.2f %6.2f-%-6.2f %10llu %12.3e %10.4f\n", program->name, c.ours, c.lua, c.ratio,
                c.low, c.high, static_cast<unsigned long long>(f.opcodes), f.ourOpsPerSecond, f.allocationsPerOp);
    if (worst == nullptr || c.ratio > worstRatio) {
      worst = program->name;
      worstRatio = c.ratio;
    }
  }
  std::printf("worst program: %s at %.2f\n", worst, worstRatio);
}
#endif

// 1,000 processes that only yield: one frame of the task manager.
void StartIdleProcesses(Environment& env) {
  VrbScript script;
  script.Function().Label("top").Yield().JumpTo(vrb::Jump, "top");
  env.Load(script);
  for (int i = 0; i < 1000; ++i) CTaskVelProcess::Start(GlobalFn(0));
  env.tasks.Update();
}
void BM_IdleProcessesFrame(benchmark::State& state) {
  Environment& env = Env();
  StartIdleProcesses(env);
  for (auto _ : state) env.tasks.Update();
  env.tasks.ChangeSystem([] { new IdleSystem; });
}
BENCHMARK(BM_IdleProcessesFrame)->Unit(benchmark::kMicrosecond);

void Register() {
  for (const Loop& loop : kLoops) {
    benchmark::RegisterBenchmark((std::string("script/") + loop.name).c_str(), BM_Script, std::cref(loop))
        ->Unit(benchmark::kMillisecond);
  }
  for (const Program& program : Programs()) {
    benchmark::RegisterBenchmark((std::string("program/") + program.name).c_str(), BM_Program, std::cref(program))
        ->Unit(benchmark::kMicrosecond);
  }
}

// Both sides run on one core: this machine's cores are not equally fast at every moment (on a
// shared host one may run at half speed for minutes), and the lua5.4 child inherits the choice,
// so that a slow core slows both sides of the ratio alike.
void StayOnThisCore() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) == 0) std::printf("running on core %d (the lua5.4 runs too)\n", cpu);
}

// "--runs NAME COUNT": loop or program NAME (as the benchmarks name it: script/... or program/...)
// run COUNT times on the run loop's route, or COUNT frames of the idle processes
// (BM_IdleProcessesFrame), and nothing else (no check, no benchmark, no Lua). Made for counting
// instructions: the difference between two counts of the processes' ticks' instructions under
// callgrind (scripts/compare-bench --instructions) is that of their runs alone. Returns 2 for a
// name no loop or program has.
int RunOnly(const std::string& name, long count) {
  Environment& env = Env();
  if (name == "BM_IdleProcessesFrame") {
    StartIdleProcesses(env);
    for (long i = 0; i < count; ++i) env.tasks.Update();
    return 0;
  }
  bool found = false;
  for (const Loop& loop : kLoops) {
    if (name == std::string("script/") + loop.name) {
      LoadLoop(env, loop);
      found = true;
    }
  }
  for (const Program& program : Programs()) {
    if (name == std::string("program/") + program.name) {
      LoadProgram(env, program);
      found = true;
    }
  }
  if (!found) {
    std::fprintf(stderr, "no loop or program is named %s\n", name.c_str());
    return 2;
  }
  uint64_t allocations = 0;
  for (long i = 0; i < count; ++i) RunOurs(env, &allocations);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--runs") return RunOnly(argv[2], std::strtol(argv[3], nullptr, 10));
  StayOnThisCore();
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

#ifdef QOR_LUA54
  CompareLoopsWithLua();
  CompareProgramsWithLua();
#endif
  return 0;
}
