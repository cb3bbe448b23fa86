#pragma once
// What to start once the APK is installed: "package/activity", read from the packaging tool's
// manifest listing (`aapt l -a`). An empty result means the APK is not supported.

#include <string>
#include <string_view>

#include "process/Runner.h"
#include "sdk/SdkTools.h"

namespace velmora::workflow {

// Pure reader of a manifest listing. The package is the manifest's package attribute; the activity
// is the launcher activity (or activity alias) of the application, as Android qualifies it for
// `am start -n`. Empty when the listing has no manifest, no enabled launcher (a disabled
// application has none), or a name holding anything but ASCII letters, digits, "." and "_".
std::string ReadLaunchComponent(std::string_view listing);

// Runs the manifest listing of `apkPath` and reads it.
std::string GetLaunchComponent(process::Runner& runner, const sdk::SdkTools& tools, std::string_view apkPath);

}  // namespace velmora::workflow
