// The helpers of CaptureContract.h that every platform shares.

#include "CaptureContract.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>

#include "tools/testprogs/Spelling.h"

namespace velmora::process {

std::ostream& operator<<(std::ostream& out, CaptureEnd end) {
  switch (end) {
    case CaptureEnd::Finished: return out << "Finished";
    case CaptureEnd::NotStarted: return out << "NotStarted";
    case CaptureEnd::TimedOut: return out << "TimedOut";
  }
  return out << "?";
}

namespace contract {

std::string TestChild() {
  const char* path = std::getenv("VELMORA_TESTCHILD");
  return path != nullptr ? path : "";
}

base::Command Child(std::string_view steps) {
  base::Command command{TestChild(), {}};
  std::size_t start = 0;
  while (start < steps.size()) {
    const std::size_t end = std::min(steps.find(' ', start), steps.size());
    if (end > start) command.Add(std::string(steps.substr(start, end - start)));
    start = end + 1;
  }
  return command;
}

std::string Pattern(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

std::string Hex(std::string_view bytes) { return testchild::ToHex(bytes); }

long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

ScratchFolder::ScratchFolder() {
  static int counter = 0;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  path_ = std::filesystem::temp_directory_path() /
          ("velmora-capture-" + std::to_string(stamp) + "-" + std::to_string(++counter));
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string WaitForFile(const std::string& path, int limitMs) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::ifstream in(PathOf(path), std::ios::binary);
    if (in) {
      std::ostringstream all;
      all << in.rdbuf();
      return all.str();
    }
    if (MillisecondsSince(start) >= limitMs) return "(no file)";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<int> WaitForExit(WatchedProgram& program) {
  const auto start = std::chrono::steady_clock::now();
  std::optional<int> status;
  while (!(status = program.ExitStatus()) && MillisecondsSince(start) < 10000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

}  // namespace contract
}  // namespace velmora::process
