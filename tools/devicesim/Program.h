#pragma once
// Runs a helper program (aapt) without a shell and collects its standard output.

#include <string>
#include <vector>

namespace velmora::devicesim {

struct ProgramResult {
  bool started = false;
  bool finished = false;  // false when it was ended at the time-out
  int exitCode = -1;
  std::string output;  // standard output; standard error is dropped
};

// The child's standard input is /dev/null; it inherits no other descriptor of ours.
ProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs);

}  // namespace velmora::devicesim
