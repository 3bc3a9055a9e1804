// A floor benchmark built as a program of its own (so that it links none of the program's code),
// run once from the benchmark it is the floor of: its times by benchmark name, read from Google
// Benchmark's CSV output; and the median that sums up rounds of ours-over-floor ratios.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace BenchSupport {

struct FloorTime {
  double real = 0;  // wall time per iteration, in the benchmark's own unit
  double cpu = 0;   // CPU time per iteration, likewise
};

// Runs program (with extra arguments) and returns the times of the benchmarks whose names begin
// with prefix; empty when it does not run.
inline std::map<std::string, FloorTime> RunFloorProgram(const std::string& program, const std::string& prefix,
                                                        const std::string& arguments = {}) {
  std::map<std::string, FloorTime> times;
  const std::string command = program + " --benchmark_format=csv " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return times;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    // "name",iterations,real_time,cpu_time,time_unit,...
    const std::string text(line);
    if (text.rfind("\"" + prefix, 0) != 0) continue;
    const size_t close = text.find('"', 1);
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string iterations, real, cpu;
    if (std::getline(fields, iterations, ',') && std::getline(fields, real, ',') && std::getline(fields, cpu, ',')) {
      times[text.substr(1, close - 1)] =
          FloorTime {std::strtod(real.c_str(), nullptr), std::strtod(cpu.c_str(), nullptr)};
    }
  }
  pclose(pipe);
  return times;
}

// The median of a set of values (at least one).
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace BenchSupport
