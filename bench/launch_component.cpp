// Throughput of the launch component reader: on the real framework-res listing (about 20 MB, almost
// all of it resource table in front of the manifest) and on synthetic manifests with many
// activities before the launcher. A plain find pass over the same text is the yardstick.
//
// The framework listing is read from the file named by VELMORA_BENCH_LISTING, or produced with
// `aapt l -a` on VELMORA_FRAMEWORK_RES (default: Debian's android-framework-res).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "workflow/LaunchComponent.h"

namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string RunAapt(const std::string& apk) {
  std::string output;
  FILE* pipe = popen(("aapt l -a '" + apk + "' 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  return output;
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
    text += "      E: activity (line=" + n + ")\n"
            "        A: android:name(0x01010003)=\".screens.Screen" + n + "\" (Raw: \".screens.Screen" + n + "\")\n"
            "        A: android:exported(0x01010010)=(type 0x12)0x0\n"
            "        A: android:taskAffinity(0x01010012)=\"aff.x\" (Raw: \"aff.x\")\n"
            "        E: intent-filter (line=" + n + ")\n"
            "          E: action (line=" + n + ")\n"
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

void BM_ReadSynthetic(benchmark::State& state) {
  const std::string listing = SyntheticListing(state.range(0));
  if (velmora::workflow::ReadLaunchComponent(listing) != "com.example.game/.Main") {
    return state.SkipWithError("synthetic listing not read as expected");
  }
  RunReader(state, listing);
}

void BM_FindSynthetic(benchmark::State& state) { RunFind(state, SyntheticListing(state.range(0))); }

}  // namespace

BENCHMARK(BM_ReadFramework)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindFramework)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSynthetic)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindSynthetic)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
