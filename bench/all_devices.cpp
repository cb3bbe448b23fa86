// The program's own time for a run on N devices, beyond the tool calls: the whole sequence with
// "All devices" chosen (one device: adb's one device), every tool answering at once as the real
// ones do after success, and a host that shows nothing. What is left is what the program itself
// does per device: forming commands, reading answers, logging, judging; it must grow at most
// linearly with N.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/Command.h"
#include "sdk/SdkTools.h"
#include "workflow/Sequence.h"

namespace {

namespace fs = std::filesystem;
using namespace velmora;

const char kListing[] =
    "Android manifest:\n"
    "  E: manifest (line=2)\n"
    "    A: package=\"com.example.game\" (Raw: \"com.example.game\")\n"
    "    E: application (line=3)\n"
    "      E: activity (line=4)\n"
    "        A: android:name(0x01010003)=\".Main\" (Raw: \".Main\")\n"
    "        E: intent-filter (line=5)\n"
    "          E: action (line=6)\n"
    "            A: android:name(0x01010003)=\"android.intent.action.MAIN\" (Raw: \"android.intent.action.MAIN\")\n"
    "          E: category (line=7)\n"
    "            A: android:name(0x01010003)=\"android.intent.category.LAUNCHER\" (Raw: "
    "\"android.intent.category.LAUNCHER\")\n";

// Answers every tool at once, by the words it was given.
class InstantRunner final : public process::Runner {
 public:
  explicit InstantRunner(std::string devices) : devices_(std::move(devices)) {}
  process::Captured Capture(const base::Command& command, int, process::ReadMode, process::AnswerTest) override {
    const std::string& first = command.arguments.front().text;
    std::string answer;
    if (first == "l") {
      answer = kListing;
    } else if (first == "devices") {
      answer = devices_;
    } else {
      // After "-s SERIAL" where there is one.
      const std::string& verb = first == "-s" ? command.arguments[2].text : first;
      if (verb == "install") answer = "Performing Streamed Install\nSuccess\n";
      if (verb == "shell") {
        const std::string& what = command.arguments[first == "-s" ? 3 : 1].text;
        answer = what == "pidof" ? "4711\n" : "Starting: Intent { cmp=com.example.game/.Main }\n";
      }
    }
    return {std::move(answer), process::CaptureEnd::Finished, 0};
  }
  bool StartProgram(const base::Command&, bool, int) override { return true; }
  std::unique_ptr<process::WatchedProgram> StartWatchedProgram(const base::Command&, int) override { return nullptr; }

 private:
  std::string devices_;
};

// Shows nothing and chooses the last entry; its clock moves only by its waits.
class QuietHost final : public workflow::Host {
 public:
  std::int64_t clockMs = 0;
  std::size_t logged = 0;
  void AppendLog(const std::string& text) override { logged += text.size(); }
  void ShowError(const std::string&, const std::string&) override {}
  bool AskYesNo(const std::string&, const std::string&, const std::string&, bool) override { return false; }
  void ReplaceLastLog(const std::string&) override {}
  void EndApplication() override {}
  void BeginStep(const std::string& line) override { logged += line.size(); }
  void EndStep() override {}
  void ArmClose(const std::string&) override {}
  bool HoldClose() override { return true; }
  bool Closed() override { return false; }
  std::optional<std::size_t> ChooseDevice(const std::vector<std::string>& lines) override { return lines.size() - 1; }
  bool Wait(int ms) override {
    clockMs += ms;
    return true;
  }
};

// A scratch SDK with aapt and an APK where the sequence looks for them.
struct ScratchSdk {
  ScratchSdk() {
    std::error_code error;
    fs::create_directories(root / "platform-tools", error);
    fs::create_directories(root / "velmora", error);
    std::ofstream(root / "platform-tools" / "aapt") << "";
    std::ofstream(apk) << "PK";
  }
  ~ScratchSdk() {
    std::error_code error;
    fs::remove_all(root, error);
  }
  fs::path root = fs::temp_directory_path() / ("velmora-bench-" + std::to_string(::getpid()));
  fs::path apk = root / "game.apk";
};

void AllDevices(benchmark::State& state) {
  static const ScratchSdk sdk;
  const auto n = static_cast<int>(state.range(0));
  std::string devices = "List of devices attached\n";
  for (int i = 0; i < n; ++i) devices += "emulator-" + std::to_string(5554 + 2 * i) + "\tdevice\n";
  devices += "\n";
  const sdk::SdkTools tools =
      sdk::SdkTools::FromExecutable((sdk.root / "velmora" / "velmora").string(), sdk::kPosixNaming);
  for (auto _ : state) {
    InstantRunner runner(devices);
    QuietHost host;
    workflow::AppWatch watch;
    watch.clockMs = [&host] { return host.clockMs; };
    workflow::InstallAndLaunch(sdk.apk.string(), tools, runner, host, {}, watch);
    benchmark::DoNotOptimize(host.logged);
  }
  state.counters["per_device"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetComplexityN(n);
}

BENCHMARK(AllDevices)->Arg(1)->Arg(4)->Arg(16)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
