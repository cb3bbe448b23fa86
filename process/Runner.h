#pragma once
// The two ways of starting another program, behind an interface so that the install-and-launch
// sequence can be driven by a scripted runner in tests.

#include <memory>
#include <string>

#include "base/Command.h"
#include "process/Process.h"

namespace velmora::process {

class Runner {
 public:
  virtual ~Runner() = default;
  // The captured run, with how it ended (process::Capture).
  virtual Captured Capture(const base::Command& command, int timeoutMs, ReadMode mode,
                           AnswerTest answerComplete = nullptr) = 0;
  // Its text alone, empty on every failure (process::RunCaptured).
  std::string RunCaptured(const base::Command& command, int timeoutMs, ReadMode mode,
                          AnswerTest answerComplete = nullptr) {
    return Capture(command, timeoutMs, mode, answerComplete).output;
  }
  virtual bool StartProgram(const base::Command& command, bool waitForExit, int showState) = 0;
  virtual std::unique_ptr<WatchedProgram> StartWatchedProgram(const base::Command& command, int showState) = 0;
};

// The runner that starts real programs.
Runner& SystemRunner();

}  // namespace velmora::process
