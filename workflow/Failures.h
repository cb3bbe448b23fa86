#pragma once
// What went wrong, read from adb's answer to an install or a launch: the one plain sentence for
// the user, naming the code that Android or adb gave, and the table's row that says what can be
// done about it (FailureTable.h). Pure.

#include <string>
#include <string_view>

#include "workflow/FailureTable.h"

namespace velmora::workflow {

struct Failure {
  std::string explanation;          // the row's sentence, filled in from the answer
  const FailureRow* row = nullptr;  // the row read; never null from the readers below, null for a
                                    // tool that gave no answer to read (ToolCall.h)
};

// Reads `Failure [CODE: detail]` (also after adb's "adb: failed to install FILE: ") and the other
// failures printed around an install. An answer in words not known is read as such, never as no
// failure at all.
Failure ReadInstallFailure(std::string_view answer);

// Reads `am start`'s refusals (a missing activity, one not exported, an intent nothing answers)
// and the other failures printed around a launch, as ReadInstallFailure does.
Failure ReadLaunchFailure(std::string_view answer);

}  // namespace velmora::workflow
