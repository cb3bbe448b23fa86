/*
 * Judges from aapt's manifest listings whether several APK files make up one app. ReadApkSet first
 * captures a listing for each path, then works on the kept listings alone, so paths, names and
 * listings share one index and names must be as long as paths. A set without a component is
 * refused, and WhyUnsupported words the refusal when a single listing is at fault.
 */
#include "workflow/ApkSet.h"

#include <cstddef>

#include "workflow/Splits.h"
#include "workflow/ToolCall.h"

namespace velmora::workflow {
namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// A call that gave no answer is reported before `why` is looked at; otherwise the APK would be
// blamed for a listing that never arrived.
std::string WhyUnsupported(const process::Captured& call, const base::Command& listing, Unsupported why) {
  if (std::string unanswered = UnansweredCall(call, listing, sdk::kToolTimeoutMs); !unanswered.empty()) {
    return unanswered;
  }
  switch (why) {
    case Unsupported::NoManifest: return "aapt found no Android manifest in it: it is not an APK, or it is damaged.";
    case Unsupported::NoLauncher:
      return "It has no activity that the launcher can start (one with the MAIN action and the LAUNCHER "
             "category), so there is nothing to open once it is installed.";
    case Unsupported::OddName:
      return "Its package or launcher activity name holds characters other than ASCII letters, digits, \".\" "
             "and \"_\", which Velmora does not pass on to the device.";
  }
  return {};
}

SetReading ReadApkSet(const std::vector<std::string>& paths, const std::vector<std::string>& names,
                      const sdk::SdkTools& tools, process::Runner& runner, Host& host) {
  SetReading set;
  std::vector<process::Captured> listings;
  host.BeginStep("> Analysing " + std::to_string(paths.size()) + " APK files...");
  for (const std::string& path : paths) {
    listings.push_back(
        runner.Capture(tools.ManifestListingCommand(path), sdk::kToolTimeoutMs, process::ReadMode::ToEnd));
    // Leaves both the component and `why` empty, which tells a closed window from a refusal.
    if (host.Closed()) return set;
  }
  host.EndStep();

  std::optional<std::size_t> base;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::optional<std::string> split = ReadSplitName(listings[i].output);
    const std::string package = ReadPackageName(listings[i].output);
    // No split name at all means an unreadable listing; an empty one marks a base APK.
    if (!split || package.empty()) {
      set.why = Quoted(names[i]) + ": " +
                WhyUnsupported(listings[i], tools.ManifestListingCommand(paths[i]), Unsupported::NoManifest);
      return set;
    }
    if (split->empty()) {
      if (base) {
        set.why = "Both " + Quoted(names[*base]) + " and " + Quoted(names[i]) +
                  " are base APKs (neither names a split); give one app's base APK with its own splits.";
        return set;
      }
      base = i;
    }
    // Filled as the files are read, so a later refusal can leave some APKs here: go by the
    // component.
    set.apks.push_back({paths[i], *split});
  }
  if (!base) {
    set.why = "Each of the " + std::to_string(paths.size()) +
              " files is a split (it names one); the app's base APK, which has none, must be given with them.";
    return set;
  }

  const base::Command baseListing = tools.ManifestListingCommand(paths[*base]);
  const LaunchReading reading = ReadLaunchComponentOrWhy(listings[*base].output);
  if (!reading.component) {
    set.why = Quoted(names[*base]) + ": " + WhyUnsupported(listings[*base], baseListing, reading.why);
    return set;
  }
  // Packages are compared only now because a split may be given before its base.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string package = ReadPackageName(listings[i].output);
    if (package != reading.component->package) {
      set.why = Quoted(names[i]) + " is a split of " + package + ", not of " + reading.component->package +
                ", the package of the base APK " + Quoted(names[*base]) + ".";
      return set;
    }
  }
  // Set last, so that no refusal above returns a component.
  set.component = reading.component;
  return set;
}

}  // namespace velmora::workflow
