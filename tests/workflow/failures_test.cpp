// Install and launch failures as adb and Android really word them: the code read, the sentence the
// user gets (a phrase of it) and what is offered.

#include "workflow/Failures.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/RowName.h"

namespace velmora::workflow {
namespace {

struct Row {
  const char* name;
  std::string answer;
  std::string code;
  std::string phrase;  // part of the sentence; empty: no sentence
  Remedy remedy;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

void ExpectRead(const Row& row, const Failure& failure) {
  EXPECT_EQ(failure.code, row.code) << row.answer;
  if (row.phrase.empty()) {
    EXPECT_EQ(failure.explanation, "") << row.answer;
  } else {
    EXPECT_NE(failure.explanation.find(row.phrase), std::string::npos) << row.answer << " -> " << failure.explanation;
    EXPECT_TRUE(failure.explanation.ends_with(".")) << failure.explanation;
  }
  EXPECT_EQ(failure.remedy, row.remedy) << row.answer;
  const bool asked = row.remedy != Remedy::None && row.remedy != Remedy::AllowTestOnly;
  EXPECT_EQ(!failure.question.empty(), asked) << row.answer;
}

class InstallAnswer : public ::testing::TestWithParam<Row> {};
class LaunchAnswer : public ::testing::TestWithParam<Row> {};

TEST_P(InstallAnswer, IsReadAsItsFailure) { ExpectRead(GetParam(), ReadInstallFailure(GetParam().answer)); }
TEST_P(LaunchAnswer, IsReadAsItsFailure) { ExpectRead(GetParam(), ReadLaunchFailure(GetParam().answer)); }

INSTANTIATE_TEST_SUITE_P(
    RealAnswers, InstallAnswer,
    ::testing::ValuesIn(std::vector<Row>{
        {"signatures do not match the installed version",
         "Performing Streamed Install\nadb: failed to install /tmp/app.apk: Failure "
         "[INSTALL_FAILED_UPDATE_INCOMPATIBLE: "
         "Package com.example.app signatures do not match previously installed version; ignoring!]\n",
         "INSTALL_FAILED_UPDATE_INCOMPATIBLE", "signed with a different key", Remedy::UninstallFirst},
        {"signatures do not match a newer version, CRLF",
         "Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Existing package com.example.app signatures do not match newer "
         "version; ignoring!]\r\n",
         "INSTALL_FAILED_UPDATE_INCOMPATIBLE", "signed with a different key", Remedy::UninstallFirst},
        {"downgrade with the version codes",
         "Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: Update version code 34 is older than current "
         "35]\n",
         "INSTALL_FAILED_VERSION_DOWNGRADE", "(version code 35) than this APK (version code 34)",
         Remedy::AllowDowngrade},
        // Version codes are 64-bit: every digit of a long one is shown.
        {"downgrade with a long version code",
         "Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: Update version code 1029 is older than "
         "current "
         "12345678901]\n",
         "INSTALL_FAILED_VERSION_DOWNGRADE", "(version code 12345678901) than this APK (version code 1029).",
         Remedy::AllowDowngrade},
        {"downgrade without the version codes", "Failure [INSTALL_FAILED_VERSION_DOWNGRADE]\n",
         "INSTALL_FAILED_VERSION_DOWNGRADE", "The device has a newer version of this app.", Remedy::AllowDowngrade},
        {"test-only", "adb: failed to install a.apk: Failure [INSTALL_FAILED_TEST_ONLY: installPackageLI]\n",
         "INSTALL_FAILED_TEST_ONLY", "test-only", Remedy::AllowTestOnly},
        {"target too old",
         "Failure [INSTALL_FAILED_DEPRECATED_SDK_VERSION: App package must target at least SDK version 23, but found "
         "18]\n",
         "INSTALL_FAILED_DEPRECATED_SDK_VERSION", "too old for this device", Remedy::AllowOldTarget},
        {"newer Android needed",
         "Failure [INSTALL_FAILED_OLDER_SDK: Failed parse during installPackageLI: "
         "/data/app/vmdl1230706928.tmp/base.apk "
         "(at Binary XML file line #7): Requires newer sdk version #29 (current version is #28)]\n",
         "INSTALL_FAILED_OLDER_SDK", "newer Android version", Remedy::None},
        {"no matching processor",
         "Failure [INSTALL_FAILED_NO_MATCHING_ABIS: Failed to extract native libraries, res=-113]\n",
         "INSTALL_FAILED_NO_MATCHING_ABIS", "processor", Remedy::None},
        {"too little storage", "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n", "INSTALL_FAILED_INSUFFICIENT_STORAGE",
         "free storage", Remedy::None},
        {"installs over USB refused", "Failure [INSTALL_FAILED_USER_RESTRICTED: Install canceled by user]\n",
         "INSTALL_FAILED_USER_RESTRICTED", "allow installs over USB", Remedy::None},
        {"not signed",
         "Failure [INSTALL_PARSE_FAILED_NO_CERTIFICATES: Failed to collect certificates from "
         "/data/app/vmdl1122317633.tmp/base.apk: Attempt to get length of null array]\n",
         "INSTALL_PARSE_FAILED_NO_CERTIFICATES", "not signed", Remedy::None},
        {"damaged", "Failure [INSTALL_FAILED_INVALID_APK]\n", "INSTALL_FAILED_INVALID_APK", "damaged", Remedy::None},
        {"already exists",
         "Failure [INSTALL_FAILED_ALREADY_EXISTS: Attempt to re-install com.example.app without first uninstalling.]\n",
         "INSTALL_FAILED_ALREADY_EXISTS", "uninstall it from the device", Remedy::None},
        // A code we have no words for is still read, and explained by nothing but the answer in the log.
        {"a code without words", "Failure [INSTALL_FAILED_MISSING_SHARED_LIBRARY: Package couldn't be installed]\n",
         "INSTALL_FAILED_MISSING_SHARED_LIBRARY", "", Remedy::None},
        {"device unauthorized",
         "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\nTry 'adb kill-server' if that "
         "seems wrong.\nOtherwise check for a confirmation dialog on your device.\n",
         "device unauthorized", "accept the debugging prompt", Remedy::None},
        {"device offline, error", "error: device offline\n", "device offline", "offline", Remedy::None},
        {"device offline, adb", "adb: device offline\n", "device offline", "offline", Remedy::None},
        {"device not found", "error: device 'emulator-5554' not found\n", "device not found", "no longer connected",
         Remedy::None},
        {"device not found for the feature set",
         "adb: error: failed to get feature set: device 'emulator-5554' not found\n", "device not found",
         "no longer connected", Remedy::None},
        {"no devices", "error: no devices/emulators found\n", "device not found", "no longer connected", Remedy::None},
        {"device still starting", "adb: failed to install a.apk: cmd: Can't find service: package\n", "device starting",
         "still starting", Remedy::None},
        {"empty answer", "", "", "", Remedy::None},
        {"no failure line", "Performing Streamed Install\n", "", "", Remedy::None},
        {"a cut failure line", "Failure [", "", "", Remedy::None},
    }),
    test::RowName<Row>);

INSTANTIATE_TEST_SUITE_P(
    RealAnswers, LaunchAnswer,
    ::testing::ValuesIn(std::vector<Row>{
        {"activity does not exist",
         "Starting: Intent { cmp=com.example.app/.Main }\nError type 3\nError: Activity class "
         "{com.example.app/com.example.app.Main} does not exist.\n",
         "activity not found", "not in the installed app", Remedy::None},
        {"activity not exported",
         "Starting: Intent { cmp=com.example.app/.Hidden }\njava.lang.SecurityException: Permission Denial: starting "
         "Intent { flg=0x10000000 cmp=com.example.app/.Hidden } from null (pid=1, uid=2000) not exported from uid "
         "10123\n",
         "activity not exported", "not exported", Remedy::None},
        {"intent not resolved",
         "Starting: Intent { cmp=com.example.app/.Main }\nError: Activity not started, unable to resolve Intent { "
         "act=android.intent.action.MAIN }\n",
         "intent not resolved", "no activity to start", Remedy::None},
        {"device offline", "adb: device offline\n", "device offline", "offline", Remedy::None},
        // A device still starting has no activity service yet.
        {"device still starting", "cmd: Can't find service: activity\n", "device starting", "still starting",
         Remedy::None},
        {"empty answer", "", "no answer", "not reached", Remedy::None},
        {"started", "Starting: Intent { cmp=com.example.app/.Main }\n", "", "", Remedy::None},
    }),
    test::RowName<Row>);

}  // namespace
}  // namespace velmora::workflow
