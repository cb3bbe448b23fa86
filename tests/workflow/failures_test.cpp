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

// What a row offers, in a few words: "" for nothing, else "ask, Yes: -d", "at once: -t",
// "ask, No: uninstall first".
std::string Offered(const FailureRow& row) {
  // Rows without a remedy stop here, before ask, byDefault and options are looked at. The empty
  // result equals the default of Row::offered, so table rows that offer nothing leave that field
  // out.
  if (row.remedy == Remedy::None) return "";
  // The word after "ask," is the answer preselected for the user. byDefault counts only when the
  // row asks: a row applied without a question reads "at once:" whatever its byDefault holds.
  std::string offered = row.ask ? (row.byDefault == Answer::Yes ? "ask, Yes:" : "ask, No:") : "at once:";
  // Only the uninstall needs words of its own; any other remedy shows through its options. A row
  // that asks, defaults to No and has no options gives "ask, No:" and then " uninstall first",
  // which is the text the two signature rows expect.
  if (row.remedy == Remedy::UninstallFirst) offered += " uninstall first";
  // Options are appended in the order the row holds them, so a row with two of them has to be
  // expected in that same order.
  for (std::string_view option : row.options) {
    // Empty entries are unused slots and add nothing, not even a space. Each real option brings
    // its own leading space, so "at once:" and "-t" become "at once: -t". The copy to std::string
    // is there because a string_view cannot simply be added to a string.
    if (!option.empty()) offered += " " + std::string(option);
  }
  return offered;
}

// One answer and what the reader must make of it, used by both the install and the launch table.
// The rows are filled by position, so a new field belongs at the end with a default; put in the
// middle, it would shift the values of the rows below.
struct Row {
  const char* name;
  // The whole output, with progress lines, tabs and line ends kept, because the reader has to find
  // the failure among them.
  std::string answer;
  // Compared in full with the code of the row that was found. It is the package manager's name
  // where there is one, even if the answer holds only a number: "Failure [-12]" expects
  // INSTALL_FAILED_OLDER_SDK. Otherwise it is a plain phrase such as "device offline".
  std::string code;
  // Searched for as it stands, case and punctuation included. Some rows use that to pin where a
  // filled-in value ends: "(version code 1029)." would not be found if a digit were lost or added.
  std::string phrase;  // part of the sentence
  // In the wording of Offered. Leaving it out is still a check: the row then fails if its failure
  // begins to offer something.
  std::string offered = "";
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row.
// Without it a failing test would show the parameter as raw bytes instead of the row's name.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// The checks shared by both readers. An ASSERT leaves only this function, not the test that called
// it, and needs a void return type. Each test makes this call its last step, so nothing runs on
// after a failed ASSERT.
void ExpectRead(const Row& row, const Failure& failure) {
  // Must come first and must be an ASSERT: the lines below read through the pointer, and with an
  // EXPECT a missing row would crash the test program instead of failing one test.
  ASSERT_NE(failure.row, nullptr) << row.answer;
  // The right row is checked apart from the sentence, since several rows may word things alike: a
  // phrase could match although another row was chosen.
  EXPECT_EQ(failure.row->code, row.code) << row.answer;
  // Looks in the explanation of this failure, not in the row, because values from the answer are
  // put into it. For the update from 35 to 34 it must name the device's code 35 first and the
  // APK's 34 second, the reverse of their order in the answer.
  EXPECT_NE(failure.explanation.find(row.phrase), std::string::npos) << row.answer << " -> " << failure.explanation;
  // Holds for all rows, also those whose explanation carries text taken from the answer: adb's
  // detail must not be left standing at the end without a full stop.
  EXPECT_TRUE(failure.explanation.ends_with(".")) << failure.explanation;
  // Compares remedy, question, default answer and options in one string, so a failure message
  // shows the whole difference at once.
  EXPECT_EQ(Offered(*failure.row), row.offered) << row.answer;
  // A question is there exactly when the row asks. Both slips are caught: a row that asks with an
  // empty question compares true with false, and a row that acts at once but has a question
  // compares false with true.
  EXPECT_EQ(failure.row->question.empty(), !failure.row->ask) << row.answer;
}

// The fixtures hold no state; they only tie a table to its reader. Two types are needed because a
// table is instantiated for a fixture, and the rows of one reader must not be run through the
// other.
class InstallAnswer : public ::testing::TestWithParam<Row> {};
// Some answers, such as "adb: device offline" and the empty one, stand in both tables, so that
// each reader is shown to know the failures that are not particular to installs or launches.
class LaunchAnswer : public ::testing::TestWithParam<Row> {};

// The Failure is a temporary bound to a const reference; it lives until ExpectRead has returned,
// so the checks can use its row and explanation.
TEST_P(InstallAnswer, IsReadAsItsFailure) { ExpectRead(GetParam(), ReadInstallFailure(GetParam().answer)); }
// The same checks as for installs, question and offer included, although no launch row expects an
// offer.
TEST_P(LaunchAnswer, IsReadAsItsFailure) { ExpectRead(GetParam(), ReadLaunchFailure(GetParam().answer)); }

// Many answers hold several lines that could be matched, and the row fixes which one counts. The
// APK that could not be parsed also has an "Exception occurred" line, yet must be read as "APK not
// parsed". In the scanner row the detail itself ends in "[v2]", so the code's closing bracket is
// the last one, not the first. "Failure [-25]" carries no version codes, so its phrase is the
// general one without them.
INSTANTIATE_TEST_SUITE_P(
    RealAnswers, InstallAnswer,
    ::testing::ValuesIn(std::vector<Row>{
        {"signatures do not match the installed version",
         "Performing Streamed Install\nadb: failed to install /tmp/app.apk: Failure "
         "[INSTALL_FAILED_UPDATE_INCOMPATIBLE: "
         "Package com.example.app signatures do not match previously installed version; ignoring!]\n",
         "INSTALL_FAILED_UPDATE_INCOMPATIBLE", "signed with a different key", "ask, No: uninstall first"},
        {"signatures do not match a newer version, CRLF",
         "Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Existing package com.example.app signatures do not match newer "
         "version; ignoring!]\r\n",
         "INSTALL_FAILED_UPDATE_INCOMPATIBLE", "signed with a different key", "ask, No: uninstall first"},
        {"downgrade with the version codes",
         "Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: Update version code 34 is older than current "
         "35]\n",
         "INSTALL_FAILED_VERSION_DOWNGRADE", "(version code 35) than this APK (version code 34)", "ask, Yes: -d"},
        // Version codes are 64-bit: every digit of a long one is shown.
        {"downgrade with a long version code",
         "Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: Update version code 1029 is older than "
         "current "
         "12345678901]\n",
         "INSTALL_FAILED_VERSION_DOWNGRADE", "(version code 12345678901) than this APK (version code 1029).",
         "ask, Yes: -d"},
        {"downgrade without the version codes", "Failure [INSTALL_FAILED_VERSION_DOWNGRADE]\n",
         "INSTALL_FAILED_VERSION_DOWNGRADE", "The device has a newer version of this app.", "ask, Yes: -d"},
        {"test-only", "adb: failed to install a.apk: Failure [INSTALL_FAILED_TEST_ONLY: installPackageLI]\n",
         "INSTALL_FAILED_TEST_ONLY", "test-only", "at once: -t"},
        {"target too old",
         "Failure [INSTALL_FAILED_DEPRECATED_SDK_VERSION: App package must target at least SDK version 23, but found "
         "18]\n",
         "INSTALL_FAILED_DEPRECATED_SDK_VERSION", "too old for this device", "ask, Yes: --bypass-low-target-sdk-block"},
        {"newer Android needed",
         "Failure [INSTALL_FAILED_OLDER_SDK: Failed parse during installPackageLI: "
         "/data/app/vmdl1230706928.tmp/base.apk "
         "(at Binary XML file line #7): Requires newer sdk version #29 (current version is #28)]\n",
         "INSTALL_FAILED_OLDER_SDK", "newer Android version"},
        {"no matching processor",
         "Failure [INSTALL_FAILED_NO_MATCHING_ABIS: Failed to extract native libraries, res=-113]\n",
         "INSTALL_FAILED_NO_MATCHING_ABIS", "processor"},
        {"too little storage", "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n", "INSTALL_FAILED_INSUFFICIENT_STORAGE",
         "free storage"},
        {"installs over USB refused", "Failure [INSTALL_FAILED_USER_RESTRICTED: Install canceled by user]\n",
         "INSTALL_FAILED_USER_RESTRICTED", "allow installs over USB"},
        {"not signed",
         "Failure [INSTALL_PARSE_FAILED_NO_CERTIFICATES: Failed to collect certificates from "
         "/data/app/vmdl1122317633.tmp/base.apk: Attempt to get length of null array]\n",
         "INSTALL_PARSE_FAILED_NO_CERTIFICATES", "not signed"},
        {"damaged", "Failure [INSTALL_FAILED_INVALID_APK]\n", "INSTALL_FAILED_INVALID_APK", "damaged"},
        {"already exists",
         "Failure [INSTALL_FAILED_ALREADY_EXISTS: Attempt to re-install com.example.app without first uninstalling.]\n",
         "INSTALL_FAILED_ALREADY_EXISTS", "uninstall it from the device"},
        {"a shared library the device lacks",
         "adb: failed to install game.apk: Failure [INSTALL_FAILED_MISSING_SHARED_LIBRARY: Package couldn't be "
         "installed in /data/app/com.x-1: Package com.x requires unavailable shared library "
         "com.google.android.maps; failing!]\n",
         "INSTALL_FAILED_MISSING_SHARED_LIBRARY", "shared library"},
        // Devices that have no name for a code print its number.
        {"a known code by its number, as old devices print it", "Failure [-12]\n", "INSTALL_FAILED_OLDER_SDK",
         "newer Android version"},
        {"a number by which the downgrade can be offered", "\tpkg: /data/local/tmp/game.apk\r\nFailure [-25]\r\n",
         "INSTALL_FAILED_VERSION_DOWNGRADE", "newer version of this app", "ask, Yes: -d"},
        // Codes we have no row for are read by the other-code row, which names them, with adb's detail, in
        // the sentence.
        {"an unknown number", "adb: failed to install game.apk: Failure [-12345]\n", "other code",
         "The device refused the install (-12345);"},
        {"a vendor's code with its detail",
         "adb: failed to install game.apk: Failure [INSTALL_FAILED_SCANNER_BLOCKED: Blocked by the device's own app "
         "scanner [v2]]\n",
         "other code", "(INSTALL_FAILED_SCANNER_BLOCKED: Blocked by the device's own app scanner [v2]);"},
        {"a vendor's code with a number in it",
         "534 KB/s (10303033 bytes in 18.835s)\n\tpkg: /data/local/tmp/com.android.vending.apk\nFailure "
         "[INSTALL_FAILED_(-2147009274)]\n",
         "other code", "(INSTALL_FAILED_(-2147009274));"},
        {"a code of another kind",
         "\tpkg: /data/local/tmp/gsf.apk\nFailure [DELETING_EXISTING_APPLICATIONDATA_STORE_FAILED]\n", "other code",
         "(DELETING_EXISTING_APPLICATIONDATA_STORE_FAILED)"},
        {"device unauthorized",
         "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\nTry 'adb kill-server' if that "
         "seems wrong.\nOtherwise check for a confirmation dialog on your device.\n",
         "device unauthorized", "accept the debugging prompt"},
        {"device offline, error", "error: device offline\n", "device offline", "offline"},
        {"device offline, adb", "adb: device offline\n", "device offline", "offline"},
        {"device not found", "error: device 'emulator-5554' not found\n", "device not found", "no longer connected"},
        {"device not found for the feature set",
         "adb: error: failed to get feature set: device 'emulator-5554' not found\n", "device not found",
         "no longer connected"},
        {"no devices", "Performing Push Install\nadb: error: failed to get feature set: no devices/emulators found\n",
         "device not found", "no longer connected"},
        {"the package service not there yet",
         "Performing Streamed Install\nadb: failed to install /home/Calculator_base.apk: cmd: Can't find service: "
         "package\n",
         "device starting", "still starting"},
        {"the stream closed before the transfer",
         "Performing Streamed Install\n\nadb: connect error for write: closed\n", "connection lost",
         "connection to the device broke off"},
        {"the connection reset during the transfer",
         "Performing Streamed Install\nadb: failed to install: copy_to_file: game.apk: Connection reset by peer\n",
         "connection lost", "reconnect the device"},
        {"a protocol fault", "adb: connect error for write: protocol fault (couldn't read status): connection reset\n",
         "connection lost", "broke off"},
        {"the pipe broke during the transfer",
         "Performing Streamed Install\nadb: failed to install: copy_to_file: game.apk: Broken pipe\n",
         "connection lost", "broke off"},
        {"an exception in the package manager",
         "Exception occurred while executing 'install':\nandroid.os.ParcelableException: java.io.IOException: "
         "Requested internal only, but not enough space\n\tat "
         "android.util.ExceptionUtils.wrap(ExceptionUtils.java:34)\n",
         "exception on the device", "stopped with an error"},
        {"an install option the device does not know",
         "Performing Streamed Install\nadb: failed to install Tasker.apk: \nException occurred while executing "
         "'install':\njava.lang.IllegalArgumentException: Unknown option --bypass-low-target-sdk-block\n\tat "
         "com.android.server.pm.PackageManagerShellCommand.makeInstallParams(PackageManagerShellCommand.java:3242)\n",
         "exception on the device", "the log shows the error"},
        {"an APK the package manager could not parse",
         "Performing Push Install\nError: Failed to parse APK file: /data/local/tmp/game.apk\nException occurred "
         "while executing 'install':\njava.lang.IllegalArgumentException: Error: Failed to parse APK file: "
         "/data/local/tmp/game.apk\n",
         "APK not parsed", "could not read the APK"},
        {"a failed transaction", "cmd: Failure calling service package: Failed transaction (2147483646)\n",
         "failed transaction", "restart the device"},
        {"empty answer", "", "no answer", "not reached"},
        // Whatever else adb says is no success, and is said to be unknown.
        {"no failure line", "Performing Streamed Install\n", "unknown install answer",
         "words the program does not know"},
        {"a cut failure line", "Failure [", "unknown install answer", "the log shows them"},
        {"words never seen", "adb: failed to install game.apk: the moon is in the wrong phase\n",
         "unknown install answer", "did not report the install as done"},
    }),
    test::RowName<Row>);

// The two permission denials differ only further along the line: "not exported from uid" gives
// "activity not exported", while "requires" and a permission gives "launch not permitted". The
// bare exception row shows what is left when no particular reason follows. None of the rows fills
// in the offer, so each also checks that a failed launch offers nothing.
INSTANTIATE_TEST_SUITE_P(
    RealAnswers, LaunchAnswer,
    ::testing::ValuesIn(std::vector<Row>{
        {"activity does not exist",
         "Starting: Intent { cmp=com.example.app/.Main }\nError type 3\nError: Activity class "
         "{com.example.app/com.example.app.Main} does not exist.\n",
         "activity not found", "not in the installed app"},
        {"activity not exported",
         "Starting: Intent { cmp=com.example.app/.Hidden }\njava.lang.SecurityException: Permission Denial: starting "
         "Intent { flg=0x10000000 cmp=com.example.app/.Hidden } from null (pid=1, uid=2000) not exported from uid "
         "10123\n",
         "activity not exported", "not exported"},
        // The particular reason wins over the exception that carries it.
        {"activity not exported, after the exception line",
         "Starting: Intent { cmp=com.example.app/.Hidden }\n\nException occurred while executing 'start':\n"
         "java.lang.SecurityException: Permission Denial: starting Intent { flg=0x10000000 "
         "cmp=com.example.app/.Hidden } from null (pid=4242, uid=2000) not exported from uid 10123\n",
         "activity not exported", "not exported"},
        {"a permission the caller lacks",
         "Starting: Intent { cmp=com.example.app/.Main }\njava.lang.SecurityException: Permission Denial: starting "
         "Intent { cmp=com.example.app/.Main } from null (pid=4242, uid=2000) requires com.example.app.START\n",
         "launch not permitted", "a permission denial"},
        {"intent not resolved",
         "Starting: Intent { cmp=com.example.app/.Main }\nError: Activity not started, unable to resolve Intent { "
         "act=android.intent.action.MAIN }\n",
         "intent not resolved", "no activity to start"},
        {"an exception in the activity manager",
         "Starting: Intent { cmp=com.example.app/.Main }\n\nException occurred while executing 'start-activity':\n",
         "exception on the device", "stopped with an error"},
        {"a failed transaction", "cmd: Failure calling service activity: Failed transaction (2147483646)\n",
         "failed transaction", "refused the call"},
        {"device offline", "adb: device offline\n", "device offline", "offline"},
        {"the activity service not there yet", "cmd: Can't find service: activity\n", "device starting",
         "still starting"},
        {"the stream closed", "error: closed\n", "connection lost", "broke off"},
        {"empty answer", "", "no answer", "not reached"},
        {"an error code never seen",
         "Starting: Intent { cmp=com.example.app/.Main }\nError: Activity not started, unknown error code -96\n",
         "unknown launch answer", "did not confirm that the app started"},
    }),
    test::RowName<Row>);

// The package manager's codes one by one, each in an answer as adb prints it: the reader finds the
// code and its row, whose number is Android's, and the row has a sentence.
struct CodeRow {
  // Serves three times: it is put into the made-up answer, is the code expected back, and gives
  // the test its name.
  const char* code;
  int number;  // Android's; 0 for a name without a number of its own
  // What adb prints after the code and a colon. Left empty, the answer has the code alone in its
  // brackets, so the row must be found without any help from the detail.
  std::string detail = "";
};

// A type of its own needs its own printer; the code is enough to tell which row failed.
void PrintTo(const CodeRow& row, std::ostream* out) { *out << row.code; }

// CodeRow has no name field, so this table builds its test names from the code. GoogleTest accepts
// only letters, digits and underscores there and refuses two equal names in one table, so a code
// can be listed only once.
std::string CodeName(const ::testing::TestParamInfo<CodeRow>& info) { return test::CaseName(info.param.code); }

// Kept apart from InstallAnswer because its parameter type differs: these rows hold a code, a
// number and a detail, and the test builds the answers around them.
class DocumentedCode : public ::testing::TestWithParam<CodeRow> {};

// Each row is read twice, from the two forms in which adb reports an install, so a code cannot
// pass in one form and be missed in the other.
TEST_P(DocumentedCode, IsReadWithItsRowInAStreamedAndAPushAnswer) {
  const CodeRow& c = GetParam();
  // With a detail this gives "Failure [INSTALL_FAILED_ABORTED: User rejected permissions]",
  // without one "Failure [INSTALL_FAILED_DEXOPT]". The parentheses around the choice are needed,
  // as + binds more tightly than ?: does.
  const std::string failure = "Failure [" + std::string(c.code) + (c.detail.empty() ? "" : ": " + c.detail) + "]";
  // In the streamed form the failure follows adb's own words on the same line and ends in LF. In
  // the push form it has a line to itself, after a "pkg:" line, and ends in CRLF, so the reader
  // must cope with text before the failure and with a CR after it.
  for (const std::string& answer :
       {"Performing Streamed Install\nadb: failed to install game.apk: " + failure + "\n",
        "Performing Push Install\ngame.apk: 1 file pushed, 0 skipped.\n\tpkg: /data/local/tmp/game.apk\r\n" + failure +
            "\r\n"}) {
    // Read afresh for each form, so nothing found in the first answer can carry over to the
    // second.
    const Failure read = ReadInstallFailure(answer);
    // Stops the whole test, so a failure on the streamed answer means the push answer is not
    // tried. The checks below need the row.
    ASSERT_NE(read.row, nullptr) << answer;
    // The row must be found by its code and not by words in the detail. The detail of
    // INSTALL_PARSE_FAILED_NOT_APK begins with "Failed to parse", much like the answer that is
    // read as "APK not parsed" in the table above.
    EXPECT_EQ(read.row->match, Match::Code) << answer;
    // Catches a code that has lost its own row: it would then be read as "other code", as
    // INSTALL_FAILED_SCANNER_BLOCKED is, and the user would get only the general sentence.
    EXPECT_EQ(read.row->code, c.code) << answer;
    // The answers here hold names, not numbers, so this is what guards the number that answers
    // such as "Failure [-12]" depend on. A wrong one would send those to another row's sentence or
    // to "other code".
    EXPECT_EQ(read.row->number, c.number);
    // A floor that an empty or one-word explanation cannot pass; the wording itself is left free.
    // The u keeps the comparison between unsigned values.
    EXPECT_GT(read.explanation.size(), 20u) << read.explanation;
    // Needed here too, because most of these codes do not occur in the table of real answers.
    EXPECT_TRUE(read.explanation.ends_with(".")) << read.explanation;
    // No detail in this table has a brace, so one found here would come from the row's own text
    // and not from adb's answer.
    EXPECT_EQ(read.explanation.find('{'), std::string::npos) << read.explanation;
  }
}

// Listed by number from -1 downwards, with the one code that has none beside its neighbours. The
// details vary on purpose in what they hold: paths, colons, quotes, angle brackets, other numbers.
// "res=-113" and "of2." must not disturb the reading of the code before them. A new code needs a
// row here with its number, and a detail if adb gives one.
INSTANTIATE_TEST_SUITE_P(
    PackageManager, DocumentedCode,
    ::testing::ValuesIn(std::vector<CodeRow>{
        {"INSTALL_FAILED_ALREADY_EXISTS", -1, "Attempt to re-install com.example.game without first uninstalling."},
        {"INSTALL_FAILED_INVALID_APK", -2, "Package com.android.settings are not updateable."},
        {"INSTALL_FAILED_INVALID_URI", -3},
        {"INSTALL_FAILED_INSUFFICIENT_STORAGE", -4},
        {"INSTALL_FAILED_DUPLICATE_PACKAGE", -5},
        {"INSTALL_FAILED_NO_SHARED_USER", -6, "Requesting nonexistent shared user com.example.shared"},
        {"INSTALL_FAILED_UPDATE_INCOMPATIBLE", -7,
         "Package com.example.game signatures do not match previously installed version; ignoring!"},
        {"INSTALL_FAILED_SHARED_USER_INCOMPATIBLE", -8,
         "Package com.example.game has no signatures that match those in shared user android.uid.system; ignoring!"},
        {"INSTALL_FAILED_MISSING_SHARED_LIBRARY", -9,
         "Package couldn't be installed in /data/app/com.example.game-1: Package com.example.game requires "
         "unavailable shared library com.google.android.maps; failing!"},
        {"INSTALL_FAILED_REPLACE_COULDNT_DELETE", -10},
        {"INSTALL_FAILED_DEXOPT", -11},
        {"INSTALL_FAILED_OLDER_SDK", -12,
         "Failed parse during installPackageLI: /data/app/vmdl1230706928.tmp/base.apk (at Binary XML file line #7): "
         "Requires newer sdk version #29 (current version is #28)"},
        {"INSTALL_FAILED_CONFLICTING_PROVIDER", -13,
         "Package couldn't be installed in /data/app/com.example.game-1: Can't install because provider name "
         "com.example.files (in package com.example.game) is already used by com.example.other"},
        {"INSTALL_FAILED_NEWER_SDK", -14},
        {"INSTALL_FAILED_TEST_ONLY", -15, "installPackageLI"},
        {"INSTALL_FAILED_CPU_ABI_INCOMPATIBLE", -16},
        {"INSTALL_FAILED_MISSING_FEATURE", -17,
         "Package com.example.game requires unavailable feature android.hardware.vr.high_performance; failing!"},
        {"INSTALL_FAILED_CONTAINER_ERROR", -18},
        {"INSTALL_FAILED_INVALID_INSTALL_LOCATION", -19},
        {"INSTALL_FAILED_MEDIA_UNAVAILABLE", -20},
        {"INSTALL_FAILED_VERIFICATION_TIMEOUT", -21},
        {"INSTALL_FAILED_VERIFICATION_FAILURE", -22},
        {"INSTALL_FAILED_PACKAGE_CHANGED", -23},
        {"INSTALL_FAILED_UID_CHANGED", -24},
        {"INSTALL_FAILED_VERSION_DOWNGRADE", -25,
         "Downgrade detected: Update version code 34 is older than current 35"},
        {"INSTALL_FAILED_PERMISSION_MODEL_DOWNGRADE", -26,
         "Package com.example.game new target SDK 22 doesn't support runtime permissions but the old target SDK 23 "
         "does."},
        {"INSTALL_FAILED_SANDBOX_VERSION_DOWNGRADE", -27,
         "Package com.example.game new target sandbox 1 is incompatible with the previous value of2."},
        {"INSTALL_FAILED_MISSING_SPLIT", -28, "Missing split for com.example.game"},
        {"INSTALL_FAILED_DEPRECATED_SDK_VERSION", -29, "App package must target at least SDK version 23, but found 18"},
        {"INSTALL_PARSE_FAILED_NOT_APK", -100,
         "Failed to parse /data/app/vmdl146643813.tmp/base.apk: Failed to load asset path "
         "/data/app/vmdl146643813.tmp/base.apk"},
        {"INSTALL_PARSE_FAILED_BAD_MANIFEST", -101},
        {"INSTALL_PARSE_FAILED_UNEXPECTED_EXCEPTION", -102,
         "Failed to parse /data/app/vmdl1870249613.tmp/base.apk: AndroidManifest.xml"},
        {"INSTALL_PARSE_FAILED_NO_CERTIFICATES", -103,
         "Failed to collect certificates from /data/app/vmdl1122317633.tmp/base.apk: Attempt to get length of null "
         "array"},
        {"INSTALL_PARSE_FAILED_INCONSISTENT_CERTIFICATES", -104},
        {"INSTALL_PARSE_FAILED_CERTIFICATE_ENCODING", -105},
        {"INSTALL_PARSE_FAILED_BAD_PACKAGE_NAME", -106,
         "Failed parse during installPackageLI: /data/app/vmdl5.tmp/base.apk (at Binary XML file line #2): Invalid "
         "manifest package: must have at least one '.' separator"},
        {"INSTALL_PARSE_FAILED_BAD_SHARED_USER_ID", -107},
        {"INSTALL_PARSE_FAILED_MANIFEST_MALFORMED", -108,
         "Failed parse during installPackageLI: /data/app/vmdl1205566381.tmp/base.apk (at Binary XML file line #214): "
         "<provider> does not include authorities attribute"},
        {"INSTALL_PARSE_FAILED_MANIFEST_EMPTY", -109},
        {"INSTALL_FAILED_INTERNAL_ERROR", -110},
        {"INSTALL_FAILED_USER_RESTRICTED", -111, "Install canceled by user"},
        {"INSTALL_FAILED_DUPLICATE_PERMISSION", -112,
         "Package com.example.game attempting to redeclare permission com.example.permission.C2D_MESSAGE already "
         "owned by com.example.other"},
        {"INSTALL_FAILED_NO_MATCHING_ABIS", -113, "Failed to extract native libraries, res=-113"},
        {"INSTALL_FAILED_ABORTED", -115, "User rejected permissions"},
        {"INSTALL_FAILED_SESSION_INVALID", -116},
        {"INSTALL_FAILED_INSTANT_APP_INVALID", 0},
        {"INSTALL_FAILED_BAD_DEX_METADATA", -117},
        {"INSTALL_FAILED_BAD_SIGNATURE", -118,
         "Failed to collect certificates from /data/app/vmdl7.tmp/base.apk: META-INF/CERT.SF indicates "
         "/data/app/vmdl7.tmp/base.apk is signed using APK Signature Scheme v2, but no such signature was found. "
         "Signature stripped?"},
        {"INSTALL_FAILED_OTHER_STAGED_SESSION_IN_PROGRESS", -119},
        {"INSTALL_FAILED_MULTIPACKAGE_INCONSISTENCY", -120},
        {"INSTALL_FAILED_WRONG_INSTALLED_VERSION", -121},
        {"INSTALL_FAILED_PROCESS_NOT_DEFINED", -122},
        {"INSTALL_PARSE_FAILED_RESOURCES_ARSC_COMPRESSED", -124,
         "Failed parse during installPackageLI: Targeting R+ (version 30 and above) requires the resources.arsc of "
         "installed APKs to be stored uncompressed and aligned on a 4-byte boundary"},
        {"INSTALL_PARSE_FAILED_SKIPPED", -125},
        {"INSTALL_FAILED_DUPLICATE_PERMISSION_GROUP", -126},
        {"INSTALL_FAILED_BAD_PERMISSION_GROUP", -127},
        {"INSTALL_ACTIVATION_FAILED", -128},
        {"INSTALL_FAILED_PRE_APPROVAL_NOT_AVAILABLE", -129},
        {"INSTALL_FAILED_SHARED_LIBRARY_BAD_CERTIFICATE_DIGEST", -130},
        {"INSTALL_FAILED_MULTI_ARCH_NOT_MATCH_ALL_NATIVE_ABIS", -131},
    }),
    CodeName);

}  // namespace
}  // namespace velmora::workflow
