// The best (smallest) time of each benchmark over its repetitions: on a machine shared with other
// work the least disturbed run is the one to compare. Used as the console reporter, it also
// prints Google Benchmark's usual table.
#pragma once

#include <benchmark/benchmark.h>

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

}  // namespace BenchSupport
