#pragma once
// What the user is told about a tool call that gave no answer to read: the tool was not there,
// could not be started, or was ended at its time-out. Pure.

#include <string>

#include "base/Command.h"
#include "process/Process.h"

namespace velmora::workflow {

// One sentence for a call that did not finish; empty when it finished (its answer explains it).
// `command` is the call's, `timeoutMs` its time-out.
std::string UnansweredCall(const process::Captured& call, const base::Command& command, int timeoutMs);

// One sentence for a call that finished with an exit status other than 0; empty otherwise. For an
// answer in words not known: the status is then all that tells.
std::string FailedExit(const process::Captured& call, const base::Command& command);

}  // namespace velmora::workflow
