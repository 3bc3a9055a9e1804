// The best (smallest) time of each benchmark over its repetitions: on a machine shared with other
// work the least disturbed run is the one to compare. Used as the console reporter, it also
// prints Google Benchmark's usual table.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace BenchSupport {

inline void KeepBest(std::map<std::string, double>& times, const std::string& key, double time) {
  auto [it, added] = times.emplace(key, time);
  if (!added && time < it->second) it->second = time;
}

class BestTimes : public benchmark::ConsoleReporter {
public:
  enum class Clock { Real, Cpu };
  explicit BestTimes(Clock clock) : m_clock(clock) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration) continue;
      KeepBest(times, run.benchmark_name(), m_clock == Clock::Real ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Best time per benchmark name, in the benchmark's own time unit.
  std::map<std::string, double> times;

private:
  Clock m_clock;
};

// Runs the benchmarks the arguments select, each repeated (3 times unless the arguments say
// otherwise), and returns the best time of each by name; the number of repetitions goes to
// *repetitions. False when the arguments are not understood.
inline bool RunBest(int argc, char** argv, BestTimes& best, int* repetitions) {
  int count = 3;
  std::vector<char*> args(argv, argv + argc);
  const std::string option = "--benchmark_repetitions=";
  for (char* arg : args) {
    if (std::string(arg).rfind(option, 0) == 0) count = std::max(1, std::atoi(arg + option.size()));
  }
  std::string repeat = option + std::to_string(count);
  args.push_back(repeat.data());
  int size = static_cast<int>(args.size());
  benchmark::Initialize(&size, args.data());
  if (benchmark::ReportUnrecognizedArguments(size, args.data())) return false;
  benchmark::RunSpecifiedBenchmarks(&best);
  benchmark::Shutdown();
  if (repetitions != nullptr) *repetitions = count;
  return true;
}

}  // namespace BenchSupport
