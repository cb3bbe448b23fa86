#include "process/Runner.h"

namespace velmora::process {
namespace {

class SystemRunnerImpl final : public Runner {
 public:
  Captured Capture(const base::Command& command, int timeoutMs, ReadMode mode, AnswerTest answerComplete) override {
    return process::Capture(command, timeoutMs, mode, answerComplete);
  }
  bool StartProgram(const base::Command& command, bool waitForExit, int showState) override {
    return process::StartProgram(command, waitForExit, showState);
  }
  std::unique_ptr<WatchedProgram> StartWatchedProgram(const base::Command& command, int showState) override {
    return process::StartWatchedProgram(command, showState);
  }
};

}  // namespace

Runner& SystemRunner() {
  static SystemRunnerImpl runner;
  return runner;
}

}  // namespace velmora::process
