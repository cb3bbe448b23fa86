#pragma once
// Whether adb's answer proves that an install or a launch succeeded. Pure: the answer and, where
// the runner knows it, adb's exit status (nullopt: not known). Anything short of proof is a
// failure, so a refusal worded in a way never seen before is still a failure.

#include <optional>
#include <string_view>

namespace velmora::workflow {

// A line that begins with "Success" (trimmed, any case), and an exit status of 0 where there is
// one. The package manager answers an uninstall the same way.
bool InstallSucceeded(std::string_view answer, std::optional<int> exitStatus);

// `am start`'s "Starting:" line and no refusal: no line that begins with "Error" (also "Error type
// N"), "Exception", "adb:" or "cmd:", none that holds an exception ("Name: message"), and no
// "Status:" other than "ok" (am start -W); and an exit status of 0 where there is one.
bool LaunchSucceeded(std::string_view answer, std::optional<int> exitStatus);

}  // namespace velmora::workflow
