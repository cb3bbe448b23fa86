#pragma once
// Runs the registered benchmarks and prints, for every pair named "GROUP/figure" and
// "GROUP/reference", one line with both and their ratio, so each figure is read beside a
// reference measured in the same run. Where a benchmark counts bytes, throughput is shown too.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace velmora::bench {

struct Measured {
  double seconds = 0;         // real time of one iteration
  double bytesPerSecond = 0;  // 0 when the benchmark counts no bytes
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // "GROUP/ROLE" possibly followed by options such as "/real_time" or "/iterations:1".
      std::string name = run.run_name.function_name;
      const std::size_t slash = name.rfind('/');
      if (slash == std::string::npos) continue;
      Measured measured;
      measured.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (const auto bytes = run.counters.find("bytes_per_second"); bytes != run.counters.end()) {
        measured.bytesPerSecond = bytes->second.value;
      }
      results_[name.substr(0, slash)][name.substr(slash + 1)] = measured;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-40s %16s %16s %8s\n", "figure beside its reference", "figure", "reference", "ratio");
    for (const auto& [group, roles] : results_) {
      const auto figure = roles.find("figure");
      const auto reference = roles.find("reference");
      if (figure == roles.end() || reference == roles.end() || reference->second.seconds <= 0) continue;
      std::printf("%-40s %13.3f ms %13.3f ms %8.3f\n", group.c_str(), figure->second.seconds * 1e3,
                  reference->second.seconds * 1e3, figure->second.seconds / reference->second.seconds);
      if (figure->second.bytesPerSecond > 0 && reference->second.bytesPerSecond > 0) {
        std::printf("%-40s %11.0f MB/s %11.0f MB/s\n", "", figure->second.bytesPerSecond / 1e6,
                    reference->second.bytesPerSecond / 1e6);
      }
    }
  }

  // What was measured for GROUP/ROLE, if it ran.
  const Measured* Find(const std::string& group, const std::string& role) const {
    const auto g = results_.find(group);
    if (g == results_.end()) return nullptr;
    const auto r = g->second.find(role);
    return r == g->second.end() ? nullptr : &r->second;
  }

 private:
  std::map<std::string, std::map<std::string, Measured>> results_;
};

// Initialises Google Benchmark, runs what the command line selects through `reporter`.
inline int RunWithRatios(int argc, char** argv, RatioReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

inline int RunWithRatios(int argc, char** argv) {
  RatioReporter reporter;
  return RunWithRatios(argc, argv, reporter);
}

}  // namespace velmora::bench
