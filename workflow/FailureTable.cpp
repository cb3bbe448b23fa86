#include "workflow/FailureTable.h"

#include "workflow/Text.h"

namespace velmora::workflow {
namespace {

bool Has(std::string_view lowered, std::string_view part) { return lowered.find(part) != std::string_view::npos; }

// A line of the answer, trimmed, ends with `end`: adb's "error: closed" and "adb: ...: closed"
// name the stream that ended, a word too common to look for elsewhere in a line.
bool SomeLineEndsWith(std::string_view lowered, std::string_view end) {
  for (std::string_view line : SplitLines(lowered)) {
    if (Trim(line).ends_with(end)) return true;
  }
  return false;
}

// The codes' meanings are those Android's PackageManager gives its install return codes; the
// numbers are its too, which old devices print in place of a code they have no name for.
constexpr std::array kRows{
    // What the readers recognise by words come first, the most particular first: an answer that
    // names a missing activity after an exception line is read as the missing activity.
    FailureRow{.code = "activity not found",
               .sentence = "The activity to start is not in the installed app; check the launcher activity that the "
                           "APK's manifest names.",
               .match = Match::Words,
               .step = Step::Launch,
               .words = [](std::string_view a) { return Has(a, "does not exist") && Has(a, "error type 3"); }},
    FailureRow{.code = "activity not exported",
               .sentence = "The activity to start is not exported, so no other program may start it; mark it "
                           "exported in the manifest.",
               .match = Match::Words,
               .step = Step::Launch,
               .words = [](std::string_view a) { return Has(a, "permission denial") && Has(a, "not exported"); }},
    // Any other denial: the activity requires a permission of its caller, for one.
    FailureRow{.code = "launch not permitted",
               .sentence = "The device did not let the activity be started from outside the app (a permission "
                           "denial); check what its manifest requires of other programs that start it.",
               .match = Match::Words,
               .step = Step::Launch,
               .words = [](std::string_view a) { return Has(a, "permission denial"); }},
    FailureRow{.code = "intent not resolved",
               .sentence = "The device found no activity to start for this app.",
               .match = Match::Words,
               .step = Step::Launch,
               .words = [](std::string_view a) { return Has(a, "unable to resolve intent"); }},
    FailureRow{.code = "APK not parsed",
               .sentence = "The device could not read the APK; check that the file is a whole APK, or build it again.",
               .match = Match::Words,
               .step = Step::Install,
               .words = [](std::string_view a) { return Has(a, "failed to parse apk"); }},
    FailureRow{.code = "failed transaction",
               .sentence = "The device's system refused the call (a failed transaction), often because something "
                           "has changed its security policy; restart the device and try again.",
               .match = Match::Words,
               .step = Step::Either,
               .words = [](std::string_view a) { return Has(a, "failure calling service"); }},
    FailureRow{.code = "exception on the device",
               .sentence = "The device stopped with an error while carrying out the command; the log shows the "
                           "error, and restarting the device often helps.",
               .match = Match::Words,
               .step = Step::Either,
               .words = [](std::string_view a) { return Has(a, "exception occurred while executing"); }},
    FailureRow{.code = "device unauthorized",
               .sentence = "The device has not allowed debugging from this computer; unlock it and accept the "
                           "debugging prompt on its screen.",
               .match = Match::Words,
               .step = Step::Either,
               .words = [](std::string_view a) { return Has(a, "unauthorized"); }},
    FailureRow{.code = "device offline",
               .sentence = "The device is offline; reconnect it, or restart it, and try again.",
               .match = Match::Words,
               .step = Step::Either,
               .words = [](std::string_view a) { return Has(a, "device offline"); }},
    FailureRow{.code = "device not found",
               .sentence = "The device is no longer connected; reconnect it and try again.",
               .match = Match::Words,
               .step = Step::Either,
               .words =
                   [](std::string_view a) {
                     return Has(a, "no devices/emulators found") || (Has(a, "device '") && Has(a, "' not found"));
                   }},
    // A device still starting has no package or activity service to ask yet.
    FailureRow{.code = "device starting",
               .sentence = "The device is still starting; wait until it has booted and try again.",
               .match = Match::Words,
               .step = Step::Either,
               .words = [](std::string_view a) { return Has(a, "can't find service: "); }},
    FailureRow{.code = "connection lost",
               .sentence = "The connection to the device broke off; check the cable or the network, reconnect the "
                           "device and try again.",
               .match = Match::Words,
               .step = Step::Either,
               .words =
                   [](std::string_view a) {
                     return Has(a, "protocol fault") || Has(a, "connection reset") || Has(a, "broken pipe") ||
                            SomeLineEndsWith(a, ": closed");
                   }},
    // `am start` and adb install always print something: silence means the device was not reached.
    FailureRow{.code = "no answer",
               .sentence = "The device was not reached; unlock it and accept the debugging prompt on its screen, or "
                           "reconnect it, and try again.",
               .match = Match::Words,
               .step = Step::Either,
               .words = [](std::string_view a) { return Trim(a).empty(); }},

    FailureRow{.code = "INSTALL_FAILED_ALREADY_EXISTS",
               .number = -1,
               .sentence = "The app is already installed and could not be replaced; uninstall it from the device and "
                           "try again."},
    FailureRow{.code = "INSTALL_FAILED_INVALID_APK",
               .number = -2,
               .sentence = "The APK file is damaged or incomplete; build or download it again."},
    FailureRow{.code = "INSTALL_FAILED_INVALID_URI",
               .number = -3,
               .sentence = "The device could not open the APK at the path it was given; move the APK to a path of "
                           "plain letters and try again."},
    FailureRow{.code = "INSTALL_FAILED_INSUFFICIENT_STORAGE",
               .number = -4,
               .sentence = "The device has too little free storage; free some space on it and try again."},
    FailureRow{.code = "INSTALL_FAILED_DUPLICATE_PACKAGE",
               .number = -5,
               .sentence = "A package of the same name is already on the device; uninstall it and try again."},
    FailureRow{.code = "INSTALL_FAILED_NO_SHARED_USER",
               .number = -6,
               .sentence = "The app asks to share a user ID that does not exist on this device; build it without "
                           "that shared user ID, or for this device."},
    FailureRow{.code = "INSTALL_FAILED_UPDATE_INCOMPATIBLE",
               .number = -7,
               .sentence = "The app on the device is signed with a different key than this APK.",
               .remedy = Remedy::UninstallFirst,
               .ask = true,
               .byDefault = Answer::No,  // the app's data goes with it
               .question =
                   "Uninstall the app from the device and install this APK? The app's data on the device will be lost.",
               .agreeButton = "Uninstall and Install",
               .retryLog = "> Installing APK file..."},
    FailureRow{.code = "INSTALL_FAILED_SHARED_USER_INCOMPATIBLE",
               .number = -8,
               .sentence = "The app shares a user ID with an installed app signed with a different key; sign both "
                           "with the same key, or uninstall the other app."},
    FailureRow{.code = "INSTALL_FAILED_MISSING_SHARED_LIBRARY",
               .number = -9,
               .sentence = "The app needs a shared library that the device does not have; use a device or emulator "
                           "image that provides it (one with Google APIs, for example)."},
    FailureRow{.code = "INSTALL_FAILED_REPLACE_COULDNT_DELETE",
               .number = -10,
               .sentence = "The app would replace a system app that cannot be removed, so it cannot be installed over "
                           "it from here."},
    FailureRow{.code = "INSTALL_FAILED_DEXOPT",
               .number = -11,
               .sentence = "The device could not prepare the app's code, for lack of storage or because the code is "
                           "invalid; free some space, or build the APK again, and try again."},
    FailureRow{.code = "INSTALL_FAILED_OLDER_SDK",
               .number = -12,
               .sentence = "The app needs a newer Android version than the device has."},
    FailureRow{.code = "INSTALL_FAILED_CONFLICTING_PROVIDER",
               .number = -13,
               .sentence = "The app declares a content provider whose authority an installed app already uses; "
                           "uninstall that app, or change the authority."},
    FailureRow{.code = "INSTALL_FAILED_NEWER_SDK",
               .number = -14,
               .sentence = "The app supports only Android versions older than the device's; use a device or emulator "
                           "with an older version."},
    FailureRow{.code = "INSTALL_FAILED_TEST_ONLY",
               .number = -15,
               .sentence = "The APK is marked as test-only.",
               .remedy = Remedy::InstallAgain,
               .options = {"-t"},
               .retryLog = "> Installing APK file again, allowing a test-only APK..."},
    FailureRow{.code = "INSTALL_FAILED_CPU_ABI_INCOMPATIBLE",
               .number = -16,
               .sentence = "The app's native code does not suit this device's processor; use an APK that has code "
                           "for it, or another device or emulator image."},
    FailureRow{.code = "INSTALL_FAILED_MISSING_FEATURE",
               .number = -17,
               .sentence = "The app requires a hardware or software feature that the device lacks; use a device "
                           "that has it."},
    FailureRow{.code = "INSTALL_FAILED_CONTAINER_ERROR",
               .number = -18,
               .sentence = "The device could not reach the external storage the app was to go on; install it to "
                           "internal storage, or restart the device and try again."},
    FailureRow{.code = "INSTALL_FAILED_INVALID_INSTALL_LOCATION",
               .number = -19,
               .sentence = "The app cannot be installed in the storage its manifest asks for; change its install "
                           "location and try again."},
    FailureRow{.code = "INSTALL_FAILED_MEDIA_UNAVAILABLE",
               .number = -20,
               .sentence = "The storage the app was to go on is not available; insert or mount it, or install to "
                           "internal storage."},
    FailureRow{.code = "INSTALL_FAILED_VERIFICATION_TIMEOUT",
               .number = -21,
               .sentence = "The device's app verifier did not answer in time; try again, or turn off the "
                           "verification of apps installed over USB in its developer options."},
    FailureRow{.code = "INSTALL_FAILED_VERIFICATION_FAILURE",
               .number = -22,
               .sentence = "The device's app verifier (Google Play Protect, for example) refused the app; check the "
                           "APK, or allow the install on the device's screen."},
    FailureRow{.code = "INSTALL_FAILED_PACKAGE_CHANGED",
               .number = -23,
               .sentence = "The APK changed while it was being installed; try again."},
    FailureRow{.code = "INSTALL_FAILED_UID_CHANGED",
               .number = -24,
               .sentence = "The app would get another user ID than its earlier installation had; uninstall it from "
                           "the device and try again."},
    FailureRow{.code = "INSTALL_FAILED_VERSION_DOWNGRADE",
               .number = -25,
               .sentence = "The device has a newer version of this app{versions}.",
               .remedy = Remedy::InstallAgain,
               .ask = true,
               .byDefault = Answer::Yes,
               .question = "Install this older version anyway, keeping the app's data?",
               .agreeButton = "Install Anyway",
               .options = {"-d"},
               .retryLog = "> Installing APK file again, allowing a downgrade..."},
    FailureRow{.code = "INSTALL_FAILED_PERMISSION_MODEL_DOWNGRADE",
               .number = -26,
               .sentence = "The installed app uses runtime permissions and this APK targets an Android version too "
                           "old for them; uninstall the app first, or raise the APK's target version."},
    FailureRow{.code = "INSTALL_FAILED_SANDBOX_VERSION_DOWNGRADE",
               .number = -27,
               .sentence = "This APK asks for an older security sandbox than the installed app has; uninstall the app "
                           "first, or keep its sandbox version."},
    FailureRow{.code = "INSTALL_FAILED_MISSING_SPLIT",
               .number = -28,
               .sentence = "The app comes in several APKs and this one cannot be installed alone; install all its "
                           "parts together (adb install-multiple)."},
    FailureRow{.code = "INSTALL_FAILED_DEPRECATED_SDK_VERSION",
               .number = -29,
               .sentence = "The APK targets an Android version too old for this device.",
               .remedy = Remedy::InstallAgain,
               .ask = true,
               .byDefault = Answer::Yes,
               .question = "Install it anyway?",
               .agreeButton = "Install Anyway",
               .options = {"--bypass-low-target-sdk-block"},
               .retryLog = "> Installing APK file again, allowing an old target Android version..."},
    FailureRow{.code = "INSTALL_PARSE_FAILED_NOT_APK",
               .number = -100,
               .sentence = "The device found no APK in the file it was sent; check that the file really is an APK."},
    FailureRow{.code = "INSTALL_PARSE_FAILED_BAD_MANIFEST",
               .number = -101,
               .sentence = "The device could not read the APK's manifest; build the APK again."},
    FailureRow{.code = "INSTALL_PARSE_FAILED_UNEXPECTED_EXCEPTION",
               .number = -102,
               .sentence = "The device failed while reading the APK; build it again, or try another device."},
    FailureRow{.code = "INSTALL_PARSE_FAILED_NO_CERTIFICATES",
               .number = -103,
               .sentence = "The APK is not signed; sign it (with apksigner, for example) and try again."},
    FailureRow{.code = "INSTALL_PARSE_FAILED_INCONSISTENT_CERTIFICATES",
               .number = -104,
               .sentence = "The files in the APK are not all signed with the same key; sign the APK again."},
    FailureRow{.code = "INSTALL_PARSE_FAILED_CERTIFICATE_ENCODING",
               .number = -105,
               .sentence = "The APK's signing certificate cannot be read; sign the APK again."},
    FailureRow{.code = "INSTALL_PARSE_FAILED_BAD_PACKAGE_NAME",
               .number = -106,
               .sentence = "The APK's manifest has no valid package name; correct it and build again."},
    FailureRow{.code = "INSTALL_PARSE_FAILED_BAD_SHARED_USER_ID",
               .number = -107,
               .sentence = "The APK's manifest names an invalid shared user ID; correct it and build again."},
    FailureRow{.code = "INSTALL_PARSE_FAILED_MANIFEST_MALFORMED",
               .number = -108,
               .sentence = "The APK's manifest is malformed; the device's log (adb logcat) names the element at "
                           "fault."},
    FailureRow{.code = "INSTALL_PARSE_FAILED_MANIFEST_EMPTY",
               .number = -109,
               .sentence = "The APK's manifest declares no application; build the APK again."},
    FailureRow{.code = "INSTALL_FAILED_INTERNAL_ERROR",
               .number = -110,
               .sentence = "The device failed to install the app for a reason of its own; restart it and try again."},
    FailureRow{.code = "INSTALL_FAILED_USER_RESTRICTED",
               .number = -111,
               .sentence = "The device refused the install; allow installs over USB in its developer options and "
                           "accept the prompt on its screen."},
    FailureRow{.code = "INSTALL_FAILED_DUPLICATE_PERMISSION",
               .number = -112,
               .sentence = "The app defines a permission that an installed app already defines; uninstall that app, "
                           "or rename the permission."},
    FailureRow{.code = "INSTALL_FAILED_NO_MATCHING_ABIS",
               .number = -113,
               .sentence = "The app's native code is not built for this device's processor; use an APK built for it, "
                           "or a device or emulator image of the right kind."},
    FailureRow{.code = "INSTALL_FAILED_ABORTED",
               .number = -115,
               .sentence = "The install was stopped before it finished; try again."},
    FailureRow{.code = "INSTALL_FAILED_SESSION_INVALID",
               .number = -116,
               .sentence = "The device refused this kind of install for this app (an update of a system app, for "
                           "example)."},
    // The older name of -116, printed by devices before Android 11.
    FailureRow{.code = "INSTALL_FAILED_INSTANT_APP_INVALID",
               .sentence = "The device refused to install the app as an instant app; install it as an ordinary "
                           "app."},
    FailureRow{.code = "INSTALL_FAILED_BAD_DEX_METADATA",
               .number = -117,
               .sentence = "A dex metadata file sent with the APK is invalid or matches no APK; install without it."},
    FailureRow{.code = "INSTALL_FAILED_BAD_SIGNATURE",
               .number = -118,
               .sentence = "The device found a fault in the APK's signature; sign it again (with apksigner, for "
                           "example)."},
    FailureRow{.code = "INSTALL_FAILED_OTHER_STAGED_SESSION_IN_PROGRESS",
               .number = -119,
               .sentence = "Another staged install is waiting on the device to finish at its next restart; restart "
                           "the device and try again."},
    FailureRow{.code = "INSTALL_FAILED_MULTIPACKAGE_INCONSISTENCY",
               .number = -120,
               .sentence = "The packages installed together disagree on how to be installed; install them with the "
                           "same options."},
    FailureRow{.code = "INSTALL_FAILED_WRONG_INSTALLED_VERSION",
               .number = -121,
               .sentence = "The install required another version of the app to be on the device than the one there; "
                           "check which version is installed."},
    FailureRow{.code = "INSTALL_FAILED_PROCESS_NOT_DEFINED",
               .number = -122,
               .sentence = "The app uses a process that its manifest does not declare; correct the manifest and "
                           "build again."},
    FailureRow{.code = "INSTALL_PARSE_FAILED_RESOURCES_ARSC_COMPRESSED",
               .number = -124,
               .sentence = "The APK's resource table is compressed or not aligned, which newer Android refuses; build "
                           "it with resources.arsc stored uncompressed and aligned (zipalign)."},
    FailureRow{.code = "INSTALL_PARSE_FAILED_SKIPPED",
               .number = -125,
               .sentence = "The device skipped the package without giving a reason; try again."},
    FailureRow{.code = "INSTALL_FAILED_DUPLICATE_PERMISSION_GROUP",
               .number = -126,
               .sentence = "The app defines a permission group that an installed app already defines; uninstall "
                           "that app, or rename the group."},
    FailureRow{.code = "INSTALL_FAILED_BAD_PERMISSION_GROUP",
               .number = -127,
               .sentence = "The app puts a permission in a group that does not exist or belongs to an app signed "
                           "with another key; correct the manifest."},
    FailureRow{.code = "INSTALL_ACTIVATION_FAILED",
               .number = -128,
               .sentence = "The device failed to activate the installed package; restart it and try again."},
    FailureRow{.code = "INSTALL_FAILED_PRE_APPROVAL_NOT_AVAILABLE",
               .number = -129,
               .sentence = "The device cannot ask for approval of the install just now; try again later."},
    FailureRow{.code = "INSTALL_FAILED_SHARED_LIBRARY_BAD_CERTIFICATE_DIGEST",
               .number = -130,
               .sentence = "The app's manifest gives a wrong certificate digest for a shared library it uses; "
                           "correct it and build again."},
    FailureRow{.code = "INSTALL_FAILED_MULTI_ARCH_NOT_MATCH_ALL_NATIVE_ABIS",
               .number = -131,
               .sentence = "The app says it runs on several processor types but lacks native code for one the "
                           "device has; add that code, or drop multiArch from the manifest."},

    FailureRow{.code = "other code",
               .sentence = "The device refused the install ({code}{detail}); Android's PackageManager documentation "
                           "explains the code.",
               .match = Match::UnknownCode},
    FailureRow{.code = "unknown install answer",
               .sentence = "adb did not report the install as done, in words the program does not know; the log "
                           "shows them.",
               .match = Match::Unrecognised,
               .step = Step::Install},
    FailureRow{.code = "unknown launch answer",
               .sentence = "The device did not confirm that the app started, in words the program does not know; "
                           "the log shows them.",
               .match = Match::Unrecognised,
               .step = Step::Launch},
};

// The readers fall back on these rows, so they must be there: an unknown code, and words not
// known after an install and after a launch.
constexpr bool HasRow(Match match, Step step) {
  for (const FailureRow& row : kRows) {
    if (row.match == match && row.step == step) return true;
  }
  return false;
}
static_assert(HasRow(Match::UnknownCode, Step::Install) && HasRow(Match::Unrecognised, Step::Install) &&
              HasRow(Match::Unrecognised, Step::Launch));

// Replaces every `token` in `text` with `value`.
void Fill(std::string& text, std::string_view token, std::string_view value) {
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

}  // namespace

std::span<const FailureRow> FailureTable() { return kRows; }

std::string SentenceFor(const FailureRow& row, const SentenceParts& parts) {
  std::string sentence(row.sentence);
  std::string versions;
  if (!parts.currentVersion.empty() && !parts.incomingVersion.empty()) {
    versions = " (version code " + std::string(parts.currentVersion) + ") than this APK (version code " +
               std::string(parts.incomingVersion) + ")";
  }
  Fill(sentence, "{versions}", versions);
  Fill(sentence, "{code}", parts.code);
  Fill(sentence, "{detail}", parts.detail.empty() ? std::string() : ": " + std::string(parts.detail));
  return sentence;
}

}  // namespace velmora::workflow
