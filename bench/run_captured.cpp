// The runner's own cost: capturing ~20 MB of aapt output with 1024-byte reads and the event
// processing between them, beside the same command writing to /dev/null; and the CPU the runner
// burns while a tool stays silent.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "Ratio.h"
#include "base/Command.h"
#include "process/Process.h"

extern char** environ;

namespace {

const std::string kAapt = "/usr/bin/aapt";
const std::string kFramework = "/usr/share/android-framework-res/framework-res.apk";

velmora::base::Command ListingCommand() { return {kAapt, {{"l", false}, {"-a", false}, {kFramework, true}}}; }

bool HaveTools() { return access(kAapt.c_str(), X_OK) == 0 && access(kFramework.c_str(), R_OK) == 0; }

void ProcessEvents() { QCoreApplication::processEvents(); }

void ReadToEnd(benchmark::State& state) {
  if (!HaveTools()) return state.SkipWithError("aapt or framework-res.apk missing");
  velmora::process::SetMessagePump(&ProcessEvents);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string output =
        velmora::process::RunCaptured(ListingCommand(), 60000, velmora::process::ReadMode::ToEnd);
    bytes = output.size();
    benchmark::DoNotOptimize(output.data());
  }
  velmora::process::SetMessagePump(nullptr);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// The same command with its output thrown away: the floor the runner is measured against.
void ToDevNull(benchmark::State& state) {
  if (!HaveTools()) return state.SkipWithError("aapt or framework-res.apk missing");
  std::vector<std::string> args = ListingCommand().Argv();
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return state.SkipWithError("spawn failed");
    }
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
  }
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A tool that says nothing for 5 s: the runner must wait, not spin.
void SilentTool(benchmark::State& state) {
  velmora::process::SetMessagePump(&ProcessEvents);
  const velmora::base::Command command{"/bin/sleep", {{"5", false}}};
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    const double cpuBefore = CpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(velmora::process::RunCaptured(command, 10000, velmora::process::ReadMode::ToEnd));
    cpu += CpuSeconds() - cpuBefore;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  }
  velmora::process::SetMessagePump(nullptr);
  state.counters["cpu_percent_of_a_core"] = wall > 0 ? 100.0 * cpu / wall : 0;
}

}  // namespace

BENCHMARK(ReadToEnd)->Name("run_captured_aapt_20MB/figure")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(ToDevNull)
    ->Name("run_captured_aapt_20MB/reference")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK(SilentTool)->Name("silent_tool_5s")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return velmora::bench::RunWithRatios(argc, argv);
}
