#pragma once
// What went wrong, read from adb's answer to an install or a launch: the code that Android or adb
// gave, one plain sentence for the user, and what the program can offer to do about it. Pure.

#include <string>
#include <string_view>

namespace velmora::workflow {

// What can be done about a failed install, beyond telling the user.
enum class Remedy {
  None,
  UninstallFirst,  // ask (No by default: the app's data goes): uninstall, then install again
  AllowDowngrade,  // ask: install again with -d, keeping the data
  AllowTestOnly,   // no need to ask: install again with -t
  AllowOldTarget,  // ask: install again with --bypass-low-target-sdk-block
};

struct Failure {
  std::string code;         // "INSTALL_FAILED_...", or adb's device error ("device offline"); empty: not recognised
  std::string explanation;  // one plain sentence; empty when the answer is not recognised
  Remedy remedy = Remedy::None;
  std::string question;  // for a remedy that is asked: the question, in the same voice
};

// Reads `Failure [CODE: detail]` (also after adb's "adb: failed to install FILE: ") and adb's own
// device errors.
Failure ReadInstallFailure(std::string_view answer);

// Reads `am start`'s refusals (a missing activity, one not exported, an intent nothing answers)
// and adb's own device errors.
Failure ReadLaunchFailure(std::string_view answer);

}  // namespace velmora::workflow
