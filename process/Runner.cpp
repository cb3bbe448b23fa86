#include "process/Runner.h"

namespace velmora::process {
namespace {

class SystemRunnerImpl final : public Runner {
 public:
  std::string RunCaptured(const std::string& commandLine, int timeoutMs, bool singleRead) override {
    return process::RunCaptured(commandLine, timeoutMs, singleRead);
  }
  bool StartProgram(const std::string& exePath, bool waitForExit, const std::string& extraArgs,
                    int showState) override {
    return process::StartProgram(exePath, waitForExit, extraArgs, showState);
  }
};

}  // namespace

Runner& SystemRunner() {
  static SystemRunnerImpl runner;
  return runner;
}

}  // namespace velmora::process
