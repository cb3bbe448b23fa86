// Unpacking a 100 MB .apks against copying the same files: what the program does before it reads
// the APKs (opening the archive, looking into it, unpacking its APKs into a private temporary
// folder that is removed again) beside a copy of those files into such a folder: the kernel's own
// copy (std::filesystem::copy_file), and one through the program with read and write. The
// unpacking should cost at most 10% over the copy.

#include <benchmark/benchmark.h>

#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Ratio.h"
#include "base/TempFolder.h"
#include "base/Zip.h"
#include "workflow/ApkArchive.h"

namespace {

namespace fs = std::filesystem;
using namespace velmora;

// bundletool's split names and sizes that add up to 100 MB, the base the bulk of it.
const std::vector<std::pair<std::string, std::size_t>> kSplits = {
    {"base-master.apk", 60u << 20}, {"base-arm64_v8a.apk", 20u << 20}, {"base-x86_64.apk", 14u << 20},
    {"base-xxhdpi.apk", 4u << 20},  {"base-en.apk", 1u << 20},         {"base-fr.apk", 1u << 20}};

// Bytes that do not compress, beginning as an APK does.
std::string ApkBytes(std::size_t size, std::mt19937_64& random) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t word = random();
    for (int b = 0; b < 8; ++b) bytes[i + static_cast<std::size_t>(b)] = static_cast<char>(word >> (8 * b));
  }
  bytes.replace(0, 4, "PK\x03\x04");
  return bytes;
}

// The .apks, its APKs stored as bundletool stores them, and the same APKs as loose files.
struct Fixture {
  Fixture() {
    base::Result<base::TempFolder> made = base::TempFolder::Create();
    if (!made) return;
    folder.emplace(std::move(made.Value()));
    apks = folder->File("game.apks");
    std::mt19937_64 random(7);
    int error = 0;
    zip* archive = zip_open(apks.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) return;
    contents.reserve(kSplits.size());
    for (const auto& [name, size] : kSplits) {
      contents.push_back(ApkBytes(size, random));
      const std::string& bytes = contents.back();
      zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
      const zip_int64_t index = zip_file_add(archive, ("splits/" + name).c_str(), source, ZIP_FL_ENC_UTF_8);
      if (index < 0) {
        zip_source_free(source);
        continue;
      }
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
      loose.push_back(folder->File(name));
      if (std::FILE* file = std::fopen(loose.back().c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
      }
    }
    ready = zip_close(archive) == 0 && loose.size() == kSplits.size();
    if (!ready) zip_discard(archive);
    contents.clear();
  }

  std::optional<base::TempFolder> folder;
  std::string apks;
  std::vector<std::string> contents;
  std::vector<std::string> loose;
  bool ready = false;
};

const Fixture& Files() {
  static const Fixture fixture;
  return fixture;
}

std::int64_t TotalBytes() {
  std::int64_t total = 0;
  for (const auto& split : kSplits) total += static_cast<std::int64_t>(split.second);
  return total;
}

void UnpackFigure(benchmark::State& state) {
  const Fixture& files = Files();
  if (!files.ready) return state.SkipWithError("the archive could not be made");
  for (auto _ : state) {
    base::Result<base::ZipArchive> archive = base::ZipArchive::Open(files.apks);
    base::Result<base::TempFolder> into = base::TempFolder::Create();
    if (!archive || !into) return state.SkipWithError("the archive or a folder could not be opened");
    base::Result<workflow::ArchiveContents> contents = workflow::LookIntoArchive(archive.Value());
    if (!contents) return state.SkipWithError(contents.Why().c_str());
    for (const workflow::ArchivedFile& file : contents->apks) {
      base::Result<std::vector<std::string>> unpacked = workflow::UnpackFiles(archive.Value(), {file}, into.Value());
      if (!unpacked) return state.SkipWithError(unpacked.Why().c_str());
    }
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes());
}

void CopyReference(benchmark::State& state) {
  const Fixture& files = Files();
  if (!files.ready) return state.SkipWithError("the archive could not be made");
  for (auto _ : state) {
    base::Result<base::TempFolder> into = base::TempFolder::Create();
    if (!into) return state.SkipWithError("a folder could not be made");
    for (const std::string& path : files.loose) {
      std::error_code error;
      fs::copy_file(path, into->File(fs::path(path).filename().string()), error);
      if (error) return state.SkipWithError(error.message().c_str());
    }
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes());
}

// The same copy through the program, 1 MiB at a time with read and write, as a program copies
// where the kernel's own copy is not at hand.
void ReadWriteReference(benchmark::State& state) {
  const Fixture& files = Files();
  if (!files.ready) return state.SkipWithError("the archive could not be made");
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    base::Result<base::TempFolder> into = base::TempFolder::Create();
    if (!into) return state.SkipWithError("a folder could not be made");
    for (const std::string& path : files.loose) {
      std::FILE* from = std::fopen(path.c_str(), "rb");
      std::FILE* to = std::fopen(into->File(fs::path(path).filename().string()).c_str(), "wb");
      if (from == nullptr || to == nullptr) return state.SkipWithError("a file could not be opened");
      std::setvbuf(from, nullptr, _IONBF, 0);
      std::setvbuf(to, nullptr, _IONBF, 0);
      for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), from)) > 0;) {
        std::fwrite(buffer.data(), 1, got, to);
      }
      std::fclose(from);
      std::fclose(to);
    }
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes());
}

BENCHMARK(UnpackFigure)->Name("Unpack100MB/figure")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CopyReference)->Name("Unpack100MB/reference")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UnpackFigure)->Name("Unpack100MBvsReadWrite/figure")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadWriteReference)->Name("Unpack100MBvsReadWrite/reference")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  velmora::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
