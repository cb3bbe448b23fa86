/*
 * Takes the paths of an app's APKs through file checks, manifest reading, device choice,
 * installation and launch, each stage using what the one before it found. The single-path overload
 * forwards to the vector one, which holds the whole run. The manifest gives the launch component
 * and adb's listing gives the serial, and both go on to the install step and the watch on the
 * started app. The host is asked whether it was closed after the tool runs, the emulator start and
 * the device choice, before their results are used.
 */
#include "workflow/Sequence.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "workflow/AllDevices.h"
#include "workflow/ApkSet.h"
#include "workflow/DeviceList.h"
#include "workflow/GivenFiles.h"
#include "workflow/Launch.h"
#include "workflow/LaunchComponent.h"
#include "workflow/Step.h"
#include "workflow/ToolCall.h"

namespace velmora::workflow {
namespace {

// A regular file, following symbolic links; a folder does not count.
bool FileExists(const std::string& utf8Path) {
  if (utf8Path.empty()) return false;
  // The bytes go in as char8_t so that the path reads them as UTF-8; a plain std::string would be
  // taken in the platform's narrow encoding, which on Windows can garble non-ASCII names.
  const std::filesystem::path path(std::u8string(utf8Path.begin(), utf8Path.end()));
  std::error_code error;
  // The error_code overload does not throw: a path that cannot be examined counts as no file.
  return std::filesystem::is_regular_file(path, error);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// What the user is told of a listing without its header: how adb ended when it gave no answer,
// else that its answer was no list.
std::string WhyNoDeviceList(const process::Captured& call, const base::Command& listing) {
  if (std::string unanswered = UnansweredCall(call, listing, sdk::kToolTimeoutMs); !unanswered.empty()) {
    return unanswered;
  }
  if (std::string exit = FailedExit(call, listing); !exit.empty()) return exit;
  return "adb answered, but not with a list of devices; the log shows what it said.";
}

// Only reports; the caller must still return to stop the sequence.
void Fail(Host& host, const std::string& logLine, const std::string& message, const std::string& explanation = {}) {
  host.AppendLog(logLine);
  host.ShowError(message, explanation);
}

// What the user is told when no device is attached and no emulator was started.
std::string NoDeviceAdvice(const sdk::SdkTools& tools) {
  std::string advice = "Connect a device with USB debugging turned on, or start an emulator.";
  if (FileExists(tools.EmulatorManagerPath())) advice += " The emulator manager opens when you close this message.";
  return advice;
}

// The device that the sequence's adb calls reach: the chosen one, or adb's one device.
std::string DeviceShown(const std::string& serial, const DeviceList& devices) {
  // With one attached device the serial stays empty, so the name comes from the list: "" with a
  // sole entry "emulator-5554" shows "emulator-5554". The empty check also keeps front() off an
  // empty list.
  if (!serial.empty() || devices.entries.empty()) return serial;
  return devices.entries.front().serial;
}

}  // namespace

void StartAdbServer(const sdk::SdkTools& tools, process::Runner& runner) {
  runner.StartProgram(tools.StartServerCommand(), false, process::kShowHidden);
}

void InstallAndLaunch(const std::string& apkPath, const sdk::SdkTools& tools, process::Runner& runner, Host& host,
                      const EmulatorWait& emulatorWait, const AppWatch& appWatch) {
  InstallAndLaunch(std::vector<std::string>{apkPath}, tools, runner, host, emulatorWait, appWatch);
}

void InstallAndLaunch(const std::vector<std::string>& apkPaths, const sdk::SdkTools& tools, process::Runner& runner,
                      Host& host, const EmulatorWait& emulatorWait, const AppWatch& appWatch) {
  // No paths become one empty path, which FileExists rejects, so the loop below cannot pass for
  // want of anything to check.
  const std::vector<std::string> given = apkPaths.empty() ? std::vector<std::string>{""} : apkPaths;
  for (const std::string& apkPath : given) {
    if (!FileExists(apkPath)) {
      host.ShowError(Quoted(apkPath) + " not found.", {});
      host.EndApplication();
      return;
    }
  }
  const std::string aaptPath = tools.AaptPath();
  if (!FileExists(aaptPath)) {
    host.ShowError(Quoted(aaptPath) + " not found.",
                   "Velmora finds the Android SDK from its own folder, which must lie directly below the SDK's "
                   "root; it looked for aapt in the build-tools and platform-tools folders of \"" +
                       tools.SdkRoot() + "\".");
    host.EndApplication();
    return;
  }

  // An archive's files are unpacked into a folder that goes when the run ends, however it ends.
  std::optional<GivenFiles> files = OpenGivenFiles(given, host);
  if (!files) return;
  // A reference into `files`, which must therefore stay alive until the run is over.
  const std::vector<std::string>& paths = files->apkPaths;

  std::vector<ApkFile> apks;
  std::optional<LaunchComponent> read;
  if (paths.size() == 1) {
    const base::Command manifestListing = tools.ManifestListingCommand(paths.front());
    const process::Captured analysed =
        RunStep(host, runner, "> Analysing APK file...", manifestListing, process::ReadMode::ToEnd);
    if (host.Closed()) return;
    const LaunchReading reading = ReadLaunchComponentOrWhy(analysed.output);
    if (!reading.component) {
      Fail(host, "  Error: APK file is not supported.", "APK file is not supported.",
           WhyUnsupported(analysed, manifestListing, reading.why));
      return;
    }
    read = reading.component;
    apks.push_back({paths.front(), {}});
  } else {
    SetReading set = ReadApkSet(paths, files->shownNames, tools, runner, host);
    if (host.Closed()) return;
    if (!set.component) {
      Fail(host, "  Error: APK file is not supported.", "APK file is not supported.", set.why);
      return;
    }
    read = std::move(set.component);
    apks = std::move(set.apks);
  }
  // Both branches above return when they have no component, so `read` is set here.
  const LaunchComponent& component = *read;
  // The expansion files go to the folder of the package that the archive's manifest names.
  if (!files->package.empty() && files->package != component.package) {
    Fail(host, "  Error: APK file is not supported.", "APK file is not supported.",
         "Its manifest.json names the package " + files->package + ", but its base APK is of " + component.package +
             ".");
    return;
  }
  const AppLaunch app{tools, runner, apks, component, files->deviceFiles, files->standalones};

  const base::Command listing = tools.DeviceListingCommand();
  const process::Captured listed = RunStep(host, runner, "> Loading list of attached devices...", listing,
                                           process::ReadMode::UntilAnswer, &DeviceListComplete);
  if (host.Closed()) return;
  // Logged before the outcome is judged, because WhyNoDeviceList may send the user to the log for
  // adb's answer.
  host.AppendLog(listed.output);
  const DeviceList devices = ReadDeviceList(listed.output);
  // Stays empty for a single device; the emulator and chooser cases fill it in.
  std::string serial;
  switch (devices.outcome) {
    case DeviceListOutcome::NoHeader:
      Fail(host, "  Error: Launching adb failed.", "Failed to launch adb.", WhyNoDeviceList(listed, listing));
      return;
    case DeviceListOutcome::NoDevice: {
      const EmulatorStart emulator = StartEmulator(tools, runner, host, emulatorWait);
      if (host.Closed()) return;
      if (emulator.outcome == EmulatorOutcome::Ready) {
        serial = emulator.serial;
        break;
      }
      // Ends the run with no message from here, unlike the remaining outcome, which gets the
      // advice below.
      if (emulator.outcome == EmulatorOutcome::Stopped) return;
      Fail(host, "  Error: No device is attached.", "First you must start an emulator.", NoDeviceAdvice(tools));
      runner.StartProgram(tools.EmulatorManagerCommand(), false, process::kShowNormal);
      return;
    }
    case DeviceListOutcome::SeveralDevices: {
      const std::optional<std::size_t> chosen = host.ChooseDevice(ChooserLines(devices.entries));
      if (host.Closed()) return;
      // The index one past the last device means all of them, and counts only when at least two
      // are ready. With three entries, 0 to 2 pick one device and 3 picks all; if just one is
      // ready, 3 falls through to the error below.
      if (chosen && *chosen == devices.entries.size() && ReadyCount(devices.entries) >= 2) {
        InstallAndLaunchOnAll(app, host, devices.entries, appWatch);
        return;
      }
      // Must come before the lookup below, which would otherwise read an empty optional or past
      // the end of the list.
      if (!chosen || *chosen >= devices.entries.size()) {
        Fail(host, "  Error: You must choose a device.", "You must choose an emulator.");
        return;
      }
      serial = devices.entries[*chosen].serial;
      break;
    }
    // adb's one device needs no serial.
    case DeviceListOutcome::OneDevice: break;
  }

  if (!InstallAndLaunchOn(app, host, serial)) return;
  const std::string started = StartedLine(component, DeviceShown(serial, devices));
  host.AppendLog(started + " Closing in 3 s.");
  host.ArmClose(started + " The window stays open.");
  // Gets the serial as adb's calls use it, possibly empty, not the name shown to the user. The
  // close is armed before this watch begins.
  WatchLaunchedApp(tools, runner, host, serial, component.package, appWatch);
}

}  // namespace velmora::workflow
