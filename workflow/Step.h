#pragma once
// One step of the sequence that runs a tool: its "> " line in the log, counting the seconds while
// the tool runs, then the tool's end.

#include <string>

#include "process/Runner.h"
#include "workflow/Host.h"

namespace velmora::workflow {

// Shows `line` as a step (Host::BeginStep), runs `command` through the runner with the tools' time-out,
// and gives the line back as it was before returning the call.
process::Captured RunStep(Host& host, process::Runner& runner, const std::string& line, const base::Command& command,
                          process::ReadMode mode, process::AnswerTest answerComplete = nullptr);

}  // namespace velmora::workflow
