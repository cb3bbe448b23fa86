#include "workflow/Evidence.h"

#include <string>

#include "workflow/Text.h"

namespace velmora::workflow {
namespace {

bool ExitedWell(std::optional<int> exitStatus) { return !exitStatus || *exitStatus == 0; }

// A refusal in a line of `am start`'s answer, trimmed and lowered. `am start` exits 0 even when
// it refuses, so only its text tells: its own "Error: ..." and "Error type 3", an exception's
// "Name: message" (a class name cannot hold a colon), adb's own "adb: ..." when the device was
// not reached, cmd's own "cmd: ..." when the device has no activity service to ask, and -W's
// "Status: timeout" and the like.
bool Refuses(const std::string& line) {
  if (line.starts_with("status:")) return Trim(std::string_view(line).substr(7)) != "ok";
  return line.starts_with("error") || line.starts_with("exception") || line.starts_with("adb:") ||
         line.starts_with("cmd:") || line.find("exception:") != std::string::npos;
}

}  // namespace

bool InstallSucceeded(std::string_view answer, std::optional<int> exitStatus) {
  if (!ExitedWell(exitStatus)) return false;
  // adb reports an install as "Success" alone on its line; the word elsewhere (a file named
  // success.apk in a failure message) proves nothing.
  for (std::string_view line : SplitLines(answer)) {
    if (LowerAscii(Trim(line)).starts_with("success")) return true;
  }
  return false;
}

bool LaunchSucceeded(std::string_view answer, std::optional<int> exitStatus) {
  if (!ExitedWell(exitStatus)) return false;
  bool starting = false;
  for (std::string_view line : SplitLines(answer)) {
    const std::string lowered = LowerAscii(Trim(line));
    if (Refuses(lowered)) return false;
    starting = starting || lowered.starts_with("starting:");
  }
  return starting;
}

}  // namespace velmora::workflow
