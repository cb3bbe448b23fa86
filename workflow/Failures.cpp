#include "workflow/Failures.h"

#include <array>

#include "workflow/Text.h"

namespace velmora::workflow {
namespace {

struct Known {
  std::string_view code;
  std::string_view explanation;
};

// Install failures that the user can act on, in our own words.
constexpr std::array kInstallCodes{
    Known{"INSTALL_FAILED_OLDER_SDK", "The app needs a newer Android version than the device has."},
    Known{"INSTALL_FAILED_NO_MATCHING_ABIS",
          "The app's native code is not built for this device's processor; use an APK built for it, or a "
          "device or emulator image of the right kind."},
    Known{"INSTALL_FAILED_INSUFFICIENT_STORAGE",
          "The device has too little free storage; free some space on it and try again."},
    Known{"INSTALL_FAILED_USER_RESTRICTED",
          "The device refused the install; allow installs over USB in its developer options and accept the "
          "prompt on its screen."},
    Known{"INSTALL_PARSE_FAILED_NO_CERTIFICATES",
          "The APK is not signed; sign it (with apksigner, for example) and try again."},
    Known{"INSTALL_FAILED_INVALID_APK", "The APK file is damaged or incomplete; build or download it again."},
    Known{"INSTALL_FAILED_ALREADY_EXISTS",
          "The app is already installed and could not be replaced; uninstall it from the device and try again."},
};

constexpr std::string_view kNotReached =
    "The device was not reached; unlock it and accept the debugging prompt on its screen, or reconnect it, and try "
    "again.";

// adb's own errors about the device, in the lowered answer.
Failure DeviceError(const std::string& lowered) {
  if (lowered.find("unauthorized") != std::string::npos) {
    return {"device unauthorized",
            "The device has not allowed debugging from this computer; unlock it and accept the debugging prompt on "
            "its screen.",
            Remedy::None,
            {}};
  }
  if (lowered.find("device offline") != std::string::npos) {
    return {"device offline", "The device is offline; reconnect it, or restart it, and try again.", Remedy::None, {}};
  }
  if (lowered.find("no devices/emulators found") != std::string::npos ||
      (lowered.find("device '") != std::string::npos && lowered.find("' not found") != std::string::npos)) {
    return {"device not found", "The device is no longer connected; reconnect it and try again.", Remedy::None, {}};
  }
  if (lowered.find("can't find service: package") != std::string::npos ||
      lowered.find("can't find service: activity") != std::string::npos) {
    return {
        "device starting", "The device is still starting; wait until it has booted and try again.", Remedy::None, {}};
  }
  return {};
}

// The code inside "Failure [CODE" or "Failure [CODE: detail]"; empty when there is none.
std::string_view FailureCode(std::string_view answer) {
  const std::size_t at = answer.find("Failure [");
  if (at == std::string_view::npos) return {};
  std::string_view rest = answer.substr(at + 9);
  const std::size_t end = rest.find_first_of(":] \r\n");
  return rest.substr(0, end);
}

// The first run of digits after `marker` in `text`; empty when there is none.
std::string_view NumberAfter(std::string_view text, std::string_view marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string_view::npos) return {};
  std::size_t start = at + marker.size();
  while (start < text.size() && text[start] == ' ') ++start;
  std::size_t end = start;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return text.substr(start, end - start);
}

Failure Downgrade(std::string_view answer) {
  // "Downgrade detected: Update version code 34 is older than current 35"
  const std::string_view incoming = NumberAfter(answer, "version code");
  const std::string_view current = NumberAfter(answer, "older than current");
  std::string explanation = "The device has a newer version of this app";
  if (!incoming.empty() && !current.empty()) {
    explanation +=
        " (version code " + std::string(current) + ") than this APK (version code " + std::string(incoming) + ")";
  }
  explanation += ".";
  return {"INSTALL_FAILED_VERSION_DOWNGRADE", explanation, Remedy::AllowDowngrade,
          "Install this older version anyway, keeping the app's data?"};
}

}  // namespace

Failure ReadInstallFailure(std::string_view answer) {
  answer = answer.substr(0, answer.find('\0'));
  const std::string_view code = FailureCode(answer);
  if (code == "INSTALL_FAILED_UPDATE_INCOMPATIBLE") {
    return {std::string(code), "The app on the device is signed with a different key than this APK.",
            Remedy::UninstallFirst,
            "Uninstall the app from the device and install this APK? The app's data on the device will be lost."};
  }
  if (code == "INSTALL_FAILED_VERSION_DOWNGRADE") return Downgrade(answer);
  if (code == "INSTALL_FAILED_TEST_ONLY") {
    return {std::string(code), "The APK is marked as test-only.", Remedy::AllowTestOnly, {}};
  }
  if (code == "INSTALL_FAILED_DEPRECATED_SDK_VERSION") {
    return {std::string(code), "The APK targets an Android version too old for this device.", Remedy::AllowOldTarget,
            "Install it anyway?"};
  }
  for (const Known& known : kInstallCodes) {
    if (code == known.code) return {std::string(code), std::string(known.explanation), Remedy::None, {}};
  }
  if (!code.empty()) return {std::string(code), {}, Remedy::None, {}};
  return DeviceError(LowerAscii(answer));
}

Failure ReadLaunchFailure(std::string_view answer) {
  answer = answer.substr(0, answer.find('\0'));
  const std::string lowered = LowerAscii(answer);
  if (lowered.find("does not exist") != std::string::npos && lowered.find("error type 3") != std::string::npos) {
    return {"activity not found",
            "The activity to start is not in the installed app; check the launcher activity that the APK's manifest "
            "names.",
            Remedy::None,
            {}};
  }
  if (lowered.find("permission denial") != std::string::npos && lowered.find("not exported") != std::string::npos) {
    return {"activity not exported",
            "The activity to start is not exported, so no other program may start it; mark it exported in the "
            "manifest.",
            Remedy::None,
            {}};
  }
  if (lowered.find("unable to resolve intent") != std::string::npos) {
    return {"intent not resolved", "The device found no activity to start for this app.", Remedy::None, {}};
  }
  Failure device = DeviceError(lowered);
  if (device.code.empty() && Trim(answer).empty()) {
    return {"no answer", std::string(kNotReached), Remedy::None, {}};
  }
  return device;
}

}  // namespace velmora::workflow
