// Throughput of the launch component reader: on the real framework-res listing (about 20 MB, almost
// all of it resource table in front of the manifest) and on synthetic manifests with many
// activities before the launcher. A plain find pass over the same text is the yardstick.
//
// The framework listing is read from the file named by VELMORA_BENCH_LISTING, or produced with
// `aapt l -a` (aapt from PATH) on VELMORA_FRAMEWORK_RES (default: Debian's android-framework-res).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "Ratio.h"
#include "base/Command.h"
#include "process/Process.h"
#include "workflow/LaunchComponent.h"

namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string RunAapt(const std::string& apk) {
  const velmora::base::Command listing{"aapt", {{"l", false}, {"-a", false}, {apk, true}}};
  return velmora::process::RunCaptured(listing, 60000, velmora::process::ReadMode::ToEnd);
}

const std::string& FrameworkListing() {
  static const std::string listing = [] {
    if (const char* file = std::getenv("VELMORA_BENCH_LISTING")) return ReadFile(file);
    const char* apk = std::getenv("VELMORA_FRAMEWORK_RES");
    return RunAapt(apk != nullptr ? apk : "/usr/share/android-framework-res/framework-res.apk");
  }();
  return listing;
}

// A listing shaped like aapt's, with `count` plain activities (each with a non-launcher filter)
// in front of the launcher.
std::string SyntheticListing(long count) {
  std::string text =
      "AndroidManifest.xml\n\nResource table:\nPackage Groups (0)\n\nAndroid manifest:\n"
      "N: android=http://schemas.android.com/apk/res/android\n"
      "  E: manifest (line=2)\n"
      "    A: package=\"com.example.game\" (Raw: \"com.example.game\")\n"
      "    E: application (line=3)\n"
      "      A: android:label(0x01010001)=\"Game\" (Raw: \"Game\")\n";
  for (long i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    text += "      E: activity (line=" + n +
            ")\n"
            "        A: android:name(0x01010003)=\".screens.Screen" +
            n + "\" (Raw: \".screens.Screen" + n +
            "\")\n"
            "        A: android:exported(0x01010010)=(type 0x12)0x0\n"
            "        A: android:taskAffinity(0x01010012)=\"aff.x\" (Raw: \"aff.x\")\n"
            "        E: intent-filter (line=" +
            n +
            ")\n"
            "          E: action (line=" +
            n +
            ")\n"
            "            A: android:name(0x01010003)=\"android.intent.action.VIEW\" (Raw: "
            "\"android.intent.action.VIEW\")\n";
  }
  text +=
      "      E: activity (line=9)\n"
      "        A: android:name(0x01010003)=\".Main\" (Raw: \".Main\")\n"
      "        E: intent-filter (line=10)\n"
      "          E: action (line=11)\n"
      "            A: android:name(0x01010003)=\"android.intent.action.MAIN\" (Raw: \"android.intent.action.MAIN\")\n"
      "          E: category (line=12)\n"
      "            A: android:name(0x01010003)=\"android.intent.category.LAUNCHER\" (Raw: "
      "\"android.intent.category.LAUNCHER\")\n";
  return text;
}

std::size_t CountElementMarks(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("E: "); at != std::string_view::npos; at = text.find("E: ", at + 3)) ++count;
  return count;
}

void RunReader(benchmark::State& state, const std::string& listing) {
  for (auto _ : state) benchmark::DoNotOptimize(velmora::workflow::ReadLaunchComponent(listing));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(listing.size()));
}

void RunFind(benchmark::State& state, const std::string& listing) {
  for (auto _ : state) benchmark::DoNotOptimize(CountElementMarks(listing));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(listing.size()));
}

void BM_ReadFramework(benchmark::State& state) {
  if (FrameworkListing().empty()) return state.SkipWithError("no framework-res listing (aapt or the APK missing)");
  RunReader(state, FrameworkListing());
}

void BM_FindFramework(benchmark::State& state) {
  if (FrameworkListing().empty()) return state.SkipWithError("no framework-res listing (aapt or the APK missing)");
  RunFind(state, FrameworkListing());
}

void BM_ReadSyntheticN(benchmark::State& state, long count) {
  const std::string listing = SyntheticListing(count);
  if (velmora::workflow::ReadLaunchComponent(listing) !=
      velmora::workflow::LaunchComponent{"com.example.game", ".Main"}) {
    return state.SkipWithError("synthetic listing not read as expected");
  }
  RunReader(state, listing);
}

void BM_FindSyntheticN(benchmark::State& state, long count) { RunFind(state, SyntheticListing(count)); }

}  // namespace

BENCHMARK(BM_ReadFramework)->Name("reader_framework_res/figure")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindFramework)->Name("reader_framework_res/reference")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadSyntheticN, 1000, 1000)->Name("reader_1000_activities/figure")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindSyntheticN, 1000, 1000)
    ->Name("reader_1000_activities/reference")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadSyntheticN, 10000, 10000)
    ->Name("reader_10000_activities/figure")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindSyntheticN, 10000, 10000)
    ->Name("reader_10000_activities/reference")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadSyntheticN, 100000, 100000)
    ->Name("reader_100000_activities/figure")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindSyntheticN, 100000, 100000)
    ->Name("reader_100000_activities/reference")
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  velmora::bench::RatioReporter reporter;
  const int status = velmora::bench::RunWithRatios(argc, argv, reporter);
  // Linear means the time per byte does not grow with the listing.
  const auto* small = reporter.Find("reader_1000_activities", "figure");
  const auto* large = reporter.Find("reader_100000_activities", "figure");
  if (small != nullptr && large != nullptr && small->bytesPerSecond > 0 && large->bytesPerSecond > 0) {
    std::printf("%-40s %16s %16s %8.3f  (time per MB, 100,000 vs 1,000 activities; goal <= 1.5)\n", "reader_linearity",
                "", "", small->bytesPerSecond / large->bytesPerSecond);
  }
  if (const auto* framework = reporter.Find("reader_framework_res", "figure"); framework != nullptr) {
    std::printf("%-40s %11.0f MB/s  (goal >= 500 MB/s)\n", "reader_framework_res_throughput",
                framework->bytesPerSecond / 1e6);
  }
  return status;
}
