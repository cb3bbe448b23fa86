// Property: whatever the device's crash buffer holds, every crash read from it is one that began
// with its own first line, keeps only lines of the buffer, and is found again by its own process;
// and the process check says Running only for an answer of process numbers.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workflow/CrashReport.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora::workflow;
  const std::string_view buffer(reinterpret_cast<const char*>(data), size);
  const std::vector<Crash> crashes = ReadCrashes(buffer);
  for (const Crash& crash : crashes) {
    Check(!crash.lines.empty());
    Check(crash.lines.front().starts_with("FATAL EXCEPTION") || crash.lines.front().starts_with("*** *** ***"));
    for (const std::string& line : crash.lines) {
      Check(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
      Check(buffer.find(line) != std::string_view::npos);
    }
    if (!crash.process.empty()) Check(!CrashesOf({crash}, crash.process, crash.startedAt).empty());
  }
  for (const std::optional<int> status : {std::optional<int>(), std::optional<int>(0), std::optional<int>(1)}) {
    if (ReadProcessState(buffer, status) != ProcessState::Running) continue;
    for (const char c : buffer) Check((c >= '0' && c <= '9') || static_cast<unsigned char>(c) <= ' ');
  }
  return 0;
}
