// The crash buffer as devices print it with `logcat -b crash -d -v epoch`, and the process check's
// answers: which crashes belong to the launched app, since when, and what their first line is.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/RowName.h"
#include "workflow/CrashReport.h"

namespace velmora::workflow {
namespace {

// An app that throws in onCreate, as Android 14 reports it.
const std::string kJava =
    "--------- beginning of crash\n"
    "1734485029.612 10012 10012 E AndroidRuntime: FATAL EXCEPTION: main\n"
    "1734485029.612 10012 10012 E AndroidRuntime: Process: com.example.game, PID: 10012\n"
    "1734485029.612 10012 10012 E AndroidRuntime: java.lang.RuntimeException: Unable to start activity "
    "ComponentInfo{com.example.game/com.example.game.MainActivity}: java.lang.IllegalStateException: boom\n"
    "1734485029.612 10012 10012 E AndroidRuntime: \tat "
    "android.app.ActivityThread.performLaunchActivity(ActivityThread.java:3645)\n"
    "1734485029.613 10012 10012 E AndroidRuntime: Caused by: java.lang.IllegalStateException: boom\n"
    "1734485029.613 10012 10012 E AndroidRuntime: \tat com.example.game.MainActivity.onCreate(MainActivity.java:12)\n";

// A native crash: libc's line from the app, then debuggerd's report from crash_dump's own process.
const std::string kNative =
    "--------- beginning of crash\r\n"
    "1734485026.120 10012 10012 F libc    : Fatal signal 11 (SIGSEGV), code 1 (SEGV_MAPERR), fault addr 0x0 in tid "
    "10012 (example.game), pid 10012 (example.game)\r\n"
    "1734485026.301 10040 10040 F DEBUG   : *** *** *** *** *** *** *** *** *** *** *** *** *** *** *** ***\r\n"
    "1734485026.301 10040 10040 F DEBUG   : Build fingerprint: "
    "'google/sdk_gphone64_x86_64/emu64xa:14/UE1A.230829.036/10832123:userdebug/dev-keys'\r\n"
    "1734485026.301 10040 10040 F DEBUG   : Revision: '0'\r\n"
    "1734485026.301 10040 10040 F DEBUG   : ABI: 'x86_64'\r\n"
    "1734485026.301 10040 10040 F DEBUG   : pid: 10012, tid: 10012, name: example.game  >>> com.example.game <<<\r\n"
    "1734485026.301 10040 10040 F DEBUG   : uid: 10190\r\n"
    "1734485026.301 10040 10040 F DEBUG   : signal 11 (SIGSEGV), code 1 (SEGV_MAPERR), fault addr "
    "0x0000000000000000\r\n"
    "1734485026.301 10040 10040 F DEBUG   : Cause: null pointer dereference\r\n"
    "1734485026.302 10040 10040 F DEBUG   : backtrace:\r\n"
    "1734485026.302 10040 10040 F DEBUG   :       #00 pc 0000000000001234  "
    "/data/app/~~a==/com.example.game-b==/lib/x86_64/libgame.so (Java_com_example_game_Native_crash+20)\r\n";

// Two apps crashing at once, their lines interleaved; the other one's service process first.
const std::string kInterleaved =
    "1734485040.001  2001  2001 E AndroidRuntime: FATAL EXCEPTION: main\n"
    "1734485040.002  3001  3001 E AndroidRuntime: FATAL EXCEPTION: main\n"
    "1734485040.002  2001  2001 E AndroidRuntime: Process: com.other.app:remote, PID: 2001\n"
    "1734485040.003  3001  3001 E AndroidRuntime: Process: com.example.game:sync, PID: 3001\n"
    "1734485040.003  2001  2001 E AndroidRuntime: java.lang.OutOfMemoryError: theirs\n"
    "1734485040.003  3001  3001 E AndroidRuntime: java.lang.SecurityException: ours\n"
    "1734485040.004  3001  3001 I Process : Sending signal. PID: 3001 SIG: 9\n";

std::vector<std::string> Processes(const std::vector<Crash>& crashes) {
  std::vector<std::string> names;
  for (const Crash& crash : crashes) names.push_back(crash.process);
  return names;
}

TEST(CrashBuffer, AJavaCrashHasItsProcessTimeAndFirstLine) {
  const std::vector<Crash> crashes = ReadCrashes(kJava);
  ASSERT_EQ(crashes.size(), 1u);
  EXPECT_EQ(crashes[0].process, "com.example.game");
  EXPECT_EQ(crashes[0].pid, 10012);
  EXPECT_DOUBLE_EQ(crashes[0].startedAt, 1734485029.612);
  EXPECT_EQ(crashes[0].headline,
            "java.lang.RuntimeException: Unable to start activity "
            "ComponentInfo{com.example.game/com.example.game.MainActivity}: java.lang.IllegalStateException: boom");
  ASSERT_EQ(crashes[0].lines.size(), 6u);
  EXPECT_EQ(crashes[0].lines.front(), "FATAL EXCEPTION: main");
  EXPECT_EQ(crashes[0].lines[3], "\tat android.app.ActivityThread.performLaunchActivity(ActivityThread.java:3645)");
}

TEST(CrashBuffer, ANativeCrashIsNamedByItsReportAndItsSignal) {
  const std::vector<Crash> crashes = ReadCrashes(kNative);
  ASSERT_EQ(crashes.size(), 1u);
  EXPECT_EQ(crashes[0].process, "com.example.game");
  EXPECT_EQ(crashes[0].pid, 10012);
  EXPECT_EQ(crashes[0].headline, "signal 11 (SIGSEGV), code 1 (SEGV_MAPERR), fault addr 0x0000000000000000");
  EXPECT_EQ(crashes[0].lines.size(), 10u);  // the report's lines, libc's own line not among them
}

TEST(CrashBuffer, InterleavedCrashesKeepTheirOwnLines) {
  const std::vector<Crash> crashes = ReadCrashes(kInterleaved);
  EXPECT_EQ(Processes(crashes), (std::vector<std::string>{"com.other.app:remote", "com.example.game:sync"}));
  ASSERT_EQ(crashes.size(), 2u);
  EXPECT_EQ(crashes[0].headline, "java.lang.OutOfMemoryError: theirs");
  EXPECT_EQ(crashes[1].headline, "java.lang.SecurityException: ours");
  EXPECT_EQ(crashes[1].lines.size(), 3u);  // another tag of the same process is not the crash's
}

struct SinceRow {
  const char* name;
  std::string buffer;
  std::string package;
  double since;
  std::vector<std::string> found;
};

void PrintTo(const SinceRow& row, std::ostream* out) { *out << row.name; }

class CrashesOfTheApp : public ::testing::TestWithParam<SinceRow> {};

TEST_P(CrashesOfTheApp, AreTheOnesSinceTheLaunch) {
  const SinceRow& row = GetParam();
  EXPECT_EQ(Processes(CrashesOf(ReadCrashes(row.buffer), row.package, row.since)), row.found);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CrashesOfTheApp,
    ::testing::ValuesIn(std::vector<SinceRow>{
        {"since the launch", kJava, "com.example.game", 1734485028.0, {"com.example.game"}},
        {"an older crash of the same app does not count", kJava, "com.example.game", 1734485030.0, {}},
        {"another app's crash does not count", kJava, "com.example.gam", 0, {}},
        {"a process of the app counts, another app's does not",
         kInterleaved,
         "com.example.game",
         0,
         {"com.example.game:sync"}},
        {"the old crash left out, the new one kept",
         kJava + kNative.substr(kNative.find('\n') + 1),
         "com.example.game",
         1734485027.0,
         {"com.example.game"}},
        {"nothing in the buffer", "", "com.example.game", 0, {}},
        {"lines in another form are passed over",
         "12-18 01:23:45.678 10012 10012 E AndroidRuntime: FATAL EXCEPTION: main\n",
         "com.example.game",
         0,
         {}},
    }),
    test::RowName<SinceRow>);

struct PidofRow {
  const char* name;
  std::string answer;
  std::optional<int> exitStatus;
  ProcessState state;
};

void PrintTo(const PidofRow& row, std::ostream* out) { *out << row.name; }

class ProcessCheck : public ::testing::TestWithParam<PidofRow> {};

TEST_P(ProcessCheck, ReadsRunningGoneOrUnknown) {
  EXPECT_EQ(ReadProcessState(GetParam().answer, GetParam().exitStatus), GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcessCheck,
                         ::testing::ValuesIn(std::vector<PidofRow>{
                             {"one process", "10012\n", 0, ProcessState::Running},
                             {"two processes", "10012 10077\r\n", 0, ProcessState::Running},
                             {"none", "", 1, ProcessState::Gone},
                             {"none, exit status not passed back", "", std::nullopt, ProcessState::Gone},
                             {"none, but exit status 0 from an old adb", "", 0, ProcessState::Unknown},
                             {"no pidof before Android 7", "/system/bin/sh: pidof: not found\n", 127,
                              ProcessState::Unknown},
                             {"a shell that refuses", "error: closed\n", std::nullopt, ProcessState::Unknown},
                             {"numbers, but a failed exit", "10012\n", 2, ProcessState::Unknown},
                             {"a negative number is no process", "-1\n", 0, ProcessState::Unknown},
                         }),
                         test::RowName<PidofRow>);

TEST(DeviceClock, IsWholeSecondsOrNothing) {
  EXPECT_EQ(ReadDeviceClock("1734485030\n"), std::optional<long long>(1734485030));
  EXPECT_EQ(ReadDeviceClock("1734485030\r\n"), std::optional<long long>(1734485030));
  EXPECT_EQ(ReadDeviceClock("date: bad format\n"), std::nullopt);
  EXPECT_EQ(ReadDeviceClock(""), std::nullopt);
}

}  // namespace
}  // namespace velmora::workflow
