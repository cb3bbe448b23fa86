#include "workflow/Step.h"

#include "sdk/SdkTools.h"

namespace velmora::workflow {

process::Captured RunStep(Host& host, process::Runner& runner, const std::string& line, const base::Command& command,
                          process::ReadMode mode, process::AnswerTest answerComplete) {
  host.BeginStep(line);
  process::Captured call = runner.Capture(command, sdk::kToolTimeoutMs, mode, answerComplete);
  host.EndStep();
  return call;
}

}  // namespace velmora::workflow
