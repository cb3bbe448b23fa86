#pragma once
// Runs the registered benchmarks and prints, for every pair named "GROUP/figure" and
// "GROUP/reference", one line with both times and their ratio, so each figure is read beside a
// reference measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace velmora::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const std::size_t slash = name.rfind('/');
      if (slash == std::string::npos) continue;
      // Arguments and options ("/real_time", "/iterations:3") follow the role; strip them.
      std::string group = name.substr(0, slash);
      std::string role = name.substr(slash + 1);
      for (const char* suffix : {"real_time", "process_time", "manual_time"}) {
        if (role == suffix) {
          const std::size_t before = group.rfind('/');
          if (before == std::string::npos) break;
          role = group.substr(before + 1);
          group = group.substr(0, before);
        }
      }
      if (role.rfind("iterations:", 0) == 0) {
        const std::size_t before = group.rfind('/');
        if (before == std::string::npos) continue;
        role = group.substr(before + 1);
        group = group.substr(0, before);
      }
      times_[group][role] = run.GetAdjustedRealTime();
      unit_ = run.time_unit;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-48s %14s %14s %8s\n", "figure beside its reference", "figure", "reference", "ratio");
    for (const auto& [group, roles] : times_) {
      const auto figure = roles.find("figure");
      const auto reference = roles.find("reference");
      if (figure == roles.end() || reference == roles.end() || reference->second <= 0) continue;
      std::printf("%-48s %11.3f %s %11.3f %s %8.3f\n", group.c_str(), figure->second,
                  benchmark::GetTimeUnitString(unit_), reference->second, benchmark::GetTimeUnitString(unit_),
                  figure->second / reference->second);
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
  benchmark::TimeUnit unit_ = benchmark::kNanosecond;
};

inline int RunWithRatios(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace velmora::bench
