// What proves an install or a launch, over real answers: adb's and am start's successes pass;
// refusals, known or worded in ways never seen, do not; nor does a bad exit status.

#include "workflow/Evidence.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/RowName.h"

namespace velmora::workflow {
namespace {

using namespace std::string_literals;

struct Row {
  const char* name;
  std::string answer;
  std::optional<int> exitStatus;
  bool succeeded;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class InstallEvidence : public ::testing::TestWithParam<Row> {};
class LaunchEvidence : public ::testing::TestWithParam<Row> {};

TEST_P(InstallEvidence, ProvesTheInstallOrNot) {
  EXPECT_EQ(InstallSucceeded(GetParam().answer, GetParam().exitStatus), GetParam().succeeded) << GetParam().answer;
}
TEST_P(LaunchEvidence, ProvesTheLaunchOrNot) {
  EXPECT_EQ(LaunchSucceeded(GetParam().answer, GetParam().exitStatus), GetParam().succeeded) << GetParam().answer;
}

const std::string kStarting = "Starting: Intent { cmp=com.example.game/.Main }\n";

INSTANTIATE_TEST_SUITE_P(
    RealAnswers, InstallEvidence,
    ::testing::ValuesIn(std::vector<Row>{
        {"streamed", "Performing Streamed Install\nSuccess\n", std::nullopt, true},
        {"streamed, exit status 0", "Performing Streamed Install\nSuccess\n", 0, true},
        {"pushed",
         "Performing Push Install\ngame.apk: 1 file pushed, 0 skipped.\n\tpkg: /data/local/tmp/game.apk\n"
         "Success\n",
         std::nullopt, true},
        {"any case, CRLF", "SUCCESS\r\n", std::nullopt, true},
        {"blanks around it", "  Success \t\n", std::nullopt, true},
        {"no line break at the end", "Success", std::nullopt, true},
        {"success, but exit status 1", "Performing Streamed Install\nSuccess\n", 1, false},
        {"the word in a path", "adb: failed to install /tmp/success.apk: Failure [INSTALL_FAILED_INVALID_APK]\n",
         std::nullopt, false},
        // A push install's failure can end with exit status 0.
        {"a failure with exit status 0", "\tpkg: /data/local/tmp/game.apk\nFailure [INSTALL_FAILED_OLDER_SDK]\n", 0,
         false},
        {"nothing", "", std::nullopt, false},
        {"only the first line", "Performing Streamed Install\n", std::nullopt, false},
        {"words never seen", "Performing Streamed Install\nThe package is now somewhere else\n", std::nullopt, false},
        {"after a zero byte", "Performing Streamed Install\n\0Success\n"s, std::nullopt, false},
    }),
    test::RowName<Row>);

INSTANTIATE_TEST_SUITE_P(
    RealAnswers, LaunchEvidence,
    ::testing::ValuesIn(std::vector<Row>{
        {"started", kStarting, std::nullopt, true},
        {"started, exit status 0", kStarting, 0, true},
        {"started, CRLF", "Starting: Intent { cmp=com.example.game/.Main }\r\n", std::nullopt, true},
        {"a package named for exceptions", "Starting: Intent { cmp=com.example.exceptions/.Main }\n", std::nullopt,
         true},
        {"brought to the front",
         kStarting + "Warning: Activity not started, its current task has been brought to the front\n", std::nullopt,
         true},
        {"delivered to the running instance",
         kStarting +
             "Warning: Activity not started, intent has been delivered to currently running top-most instance.\n",
         std::nullopt, true},
        {"waited for, cold start",
         kStarting + "Status: ok\nLaunchState: COLD\nActivity: com.example.game/.Main\nTotalTime: 612\nWaitTime: 618\n"
                     "Complete\n",
         0, true},
        {"started, but exit status 1", kStarting, 1, false},
        {"waited for, timed out",
         kStarting + "Status: timeout\nLaunchState: UNKNOWN (0)\nActivity: com.example.game/.Main\nWaitTime: 10012\n"
                     "Complete\n",
         std::nullopt, false},
        {"activity does not exist",
         kStarting + "Error type 3\nError: Activity class {com.example.game/com.example.game.Main} does not exist.\n",
         std::nullopt, false},
        {"not exported",
         kStarting + "java.lang.SecurityException: Permission Denial: starting Intent { flg=0x10000000 "
                     "cmp=com.example.game/.Main } from null (pid=4242, uid=2000) not exported from uid 10123\n",
         std::nullopt, false},
        {"an exception after the start line", kStarting + "\nException occurred while executing 'start':\n",
         std::nullopt, false},
        {"an error code never seen", kStarting + "Error: Activity not started, unknown error code -96\n", std::nullopt,
         false},
        {"a failed transaction", "cmd: Failure calling service activity: Failed transaction (2147483646)\n",
         std::nullopt, false},
        {"the activity service not there yet", "cmd: Can't find service: activity\n", std::nullopt, false},
        {"device offline", "adb: device offline\n", std::nullopt, false},
        {"device unauthorized", "error: device unauthorized.\n", std::nullopt, false},
        {"nothing", "", std::nullopt, false},
        {"blanks", " \r\n", std::nullopt, false},
        {"words never seen", "The app is on its way\n", std::nullopt, false},
    }),
    test::RowName<Row>);

}  // namespace
}  // namespace velmora::workflow
