#pragma once
// The two ways of starting another program, behind an interface so that the install-and-launch
// sequence can be driven by a scripted runner in tests.

#include <string>

#include "process/Process.h"

namespace velmora::process {

class Runner {
 public:
  virtual ~Runner() = default;
  virtual std::string RunCaptured(const std::string& commandLine, int timeoutMs, bool singleRead) = 0;
  virtual bool StartProgram(const std::string& exePath, bool waitForExit, const std::string& extraArgs,
                            int showState) = 0;
};

// The runner that starts real programs.
Runner& SystemRunner();

}  // namespace velmora::process
