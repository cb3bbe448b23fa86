// The capture layer's contract against real children, the same on every back end: what a captured
// run collects and when it stops (to the end, until the answer is whole, at the time-out), how it
// reports a program that never started, what reaches the child, that the message pump is served,
// and StartProgram's start and wait. What only one platform has (descriptors, handles, code pages,
// the Windows command line) is tested beside it, in the back end's own test program.

#include "CaptureContract.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "process/Process.h"
#include "process/Runner.h"
#include "tests/support/RowName.h"

namespace velmora::process::contract {
namespace {

using test::RowName;

using Clock = std::chrono::steady_clock;

// Long enough never to cut short a command that is meant to finish, even on a loaded machine.
constexpr int kGenerousTimeoutMs = 30000;
// What starting, ending and reaping a child may add to a call's time-out on a loaded machine. Where
// a call's reading can use up its time-out, the time-out is longer than this, so that the bound
// never admits a second time-out spent waiting for the child's end.
constexpr int kEndingMs = 1000;

const char* Name(ReadMode mode) { return mode == ReadMode::ToEnd ? "read to end" : "until answer"; }

// Whole answers, for the answer tests of ReadMode::UntilAnswer.
bool EndsWithEndLine(std::string_view text) { return text.ends_with("end\n"); }
bool EndsWithParentLine(std::string_view text) { return text.ends_with("parent\n"); }
// As adb's device listing is judged: its header, then the blank line that closes the list.
bool ListingClosed(std::string_view text) {
  return text.starts_with("List of devices attached\n") && text.ends_with("\n\n");
}

int g_pumpCalls = 0;
void CountingPump() {
  ++g_pumpCalls;
  HandleWaitingMessages();
}

// While it lives, CountingPump is the runner's pump and messages come for it.
class PumpedMessages {
 public:
  explicit PumpedMessages(MessagePump pump = &CountingPump) {
    g_pumpCalls = 0;
    SetMessagePump(pump);
  }
  ~PumpedMessages() {
    SetMessagePump(nullptr);
    HandleWaitingMessages();  // what the source left behind
  }
  PumpedMessages(const PumpedMessages&) = delete;
  PumpedMessages& operator=(const PumpedMessages&) = delete;

 private:
  MessageSource source_;
};

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(TestChild().empty()) << "VELMORA_TESTCHILD must name the scripted child";
    BeforeCase();
  }
  void TearDown() override { AfterCase(); }
};

// ---------------------------------------------------------------------------------------------
// What a run collects, and when it ends

struct Row {
  const char* name;
  base::Command command;
  std::string output;
  std::optional<int> exitStatus = 0;
  long long minMs = 0;  // the run takes at least this long (0: no bound)
  long long maxMs = 0;  // and less than this (0: no bound)
  int timeoutMs = kGenerousTimeoutMs;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

void ExpectFinished(const Row& row, ReadMode mode, AnswerTest whole) {
  const auto start = Clock::now();
  const Captured got = process::Capture(row.command, row.timeoutMs, mode, whole);
  const long long elapsed = MillisecondsSince(start);
  EXPECT_EQ(got.end, CaptureEnd::Finished);
  EXPECT_TRUE(got.output == row.output) << "got " << got.output.size()
                                        << " bytes: " << ::testing::PrintToString(got.output.substr(0, 200));
  EXPECT_EQ(got.exitStatus, row.exitStatus);
  if (row.minMs > 0) {
    EXPECT_GE(elapsed, row.minMs);
  }
  if (row.maxMs > 0) {
    EXPECT_LT(elapsed, row.maxMs);
  }
}

class ReadToEnd : public Capture, public ::testing::WithParamInterface<Row> {};

TEST_P(ReadToEnd, CollectsEverythingUntilEveryWriterHasClosedThePipe) {
  ExpectFinished(GetParam(), ReadMode::ToEnd, nullptr);
}

base::Command HeldByAGrandchild() {
  base::Command command = Child("text parent spawn");
  command.Add("sleep 1500 hex 6c617465");
  return command;
}

base::Command LeavingADetachedGrandchild() {
  base::Command command = Child("detach");
  command.Add("sleep 5000");
  command.Add("text").Add("parent");
  return command;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReadToEnd,
    ::testing::ValuesIn(std::vector<Row>{
        Row{"nothing", Child("exit 0"), ""},
        Row{"nothing, exit code kept", Child("exit 42"), "", 42},
        Row{"output, exit code kept", Child("hex 78 exit 7"), "x", 7},
        Row{"one byte", Child("write 1"), "a"},
        Row{"one short of a buffer", Child("write 1023"), Pattern(1023)},
        Row{"exactly a buffer", Child("write 1024"), Pattern(1024)},
        Row{"one over a buffer", Child("write 1025"), Pattern(1025)},
        Row{"far beyond the pipe's buffer", Child("write 300000"), Pattern(300000)},
        Row{"one byte on standard error", Child("errwrite 1"), "a"},
        Row{"one over a buffer on standard error", Child("errwrite 1025"), Pattern(1025)},
        Row{"standard error alone", Child("errwrite 4096"), Pattern(4096)},
        Row{"half on each stream, one over a buffer", Child("write 512 errwrite 513"), Pattern(1025)},
        Row{"half on each stream", Child("write 50000 errwrite 50000"), Pattern(100000)},
        Row{"standard error shares the pipe", Child("text out errhex 6572720a hex 21"), "out\nerr\n!"},
        Row{"output across a pause", Child("hex 61 sleep 300 hex 62"), "ab", 0, 250},
        Row{"CRLF kept", Child("hex 610d0a620d0a"), "a\r\nb\r\n"},
        // A zero byte ends its chunk; each chunk is cut by itself, so a later one still counts.
        Row{"a zero byte ends its chunk", Child("hex 6162630064656667"), "abc"},
        Row{"a leading zero byte drops its chunk", Child("hex 00787978"), ""},
        Row{"the chunk after a zero byte counts", Child("hex 6162630064 sleep 200 hex 6768690a"), "abcghi\n"},
        Row{"the chunk after a dropped one counts", Child("hex 0078797a sleep 200 hex 21"), "!"},
        // One write longer than a chunk: its first 1024 bytes are a chunk of their own, whose zero
        // byte does not reach the rest.
        Row{"a zero byte ends its chunk, not the write",
            Child("hex " + Hex(std::string("ab\0", 3) + std::string(1021, 'x') + "yz")), "abyz"},
        // The reading ends only when the last holder of the write end lets go of it.
        Row{"a grandchild holding the pipe is waited for", HeldByAGrandchild(), "parent\nlate", 0, 1400},
        Row{"a grandchild not holding the pipe is not", LeavingADetachedGrandchild(), "parent\n", 0, 0, 2500},
        // The time-out bounds the wait that follows the reading, not the reading.
        Row{"a slow command with a short time-out", Child("hex 61 sleep 1500 hex 62"), "ab", 0, 1450, 0, 300},
    }),
    RowName<Row>);

// Without an answer test, or with one that never holds, the reading ends with the pipe, however
// late the output comes: there is no fixed pause and no single read.
class UntilAnswerWithoutAWholeAnswer : public Capture, public ::testing::WithParamInterface<Row> {};

TEST_P(UntilAnswerWithoutAWholeAnswer, ReadsToThePipesEnd) {
  for (const AnswerTest whole : {static_cast<AnswerTest>(nullptr), &EndsWithEndLine}) {
    SCOPED_TRACE(whole == nullptr ? "no answer test" : "an answer that never is whole");
    ExpectFinished(GetParam(), ReadMode::UntilAnswer, whole);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UntilAnswerWithoutAWholeAnswer,
    ::testing::Values(Row{"nothing", Child("exit 0"), ""},
                      Row{"short output, exit code kept", Child("hex 6f6b exit 3"), "ok", 3},
                      Row{"more than one buffer", Child("write 5000"), Pattern(5000)},
                      Row{"a zero byte ends its chunk", Child("hex 61006200"), "a"},
                      Row{"chunks across pauses", Child("hex 61 sleep 300 hex 62 sleep 300 hex 63"), "abc"},
                      // Later than the one-second pause of the old single read.
                      Row{"first output after 1.5 s", Child("sleep 1500 hex 6c617465"), "late", 0, 1450},
                      Row{"a silent command that ends", Child("sleep 1300"), ""}),
    RowName<Row>);

TEST_F(Capture, RunCapturedGivesTheTextAlone) {
  EXPECT_EQ(RunCaptured(Child("write 15 errwrite 15"), kGenerousTimeoutMs, ReadMode::ToEnd), Pattern(30));
  EXPECT_EQ(SystemRunner().RunCaptured(Child("write 5"), kGenerousTimeoutMs, ReadMode::UntilAnswer), "abcde");
  EXPECT_EQ(RunCaptured(Child("sleep 20000"), 300, ReadMode::UntilAnswer), "");
}

// Whoever keeps the pipe open after the answer, the call does not wait for it: a grandchild (as
// adb's server does), or the tool itself, which is then ended with its answer kept. Either way the
// tool no longer runs once the call returns.
struct HeldRow {
  const char* name;
  std::string steps;       // after "pid FILE", which writes the tool's process id to FILE
  std::string grandchild;  // the steps of the grandchild that `spawn` starts
  AnswerTest whole;
  std::string answer;
  std::optional<int> exitStatus;
};

void PrintTo(const HeldRow& row, std::ostream* out) { *out << row.name; }

class PipeHeldAfterTheAnswer : public Capture, public ::testing::WithParamInterface<HeldRow> {};

TEST_P(PipeHeldAfterTheAnswer, UntilAnswerReturnsOnceTheAnswerIsWhole) {
  const HeldRow& row = GetParam();
  ScratchFolder scratch;
  base::Command command = Child("pid " + scratch.File("tool.pid") + " " + row.steps);
  if (!row.grandchild.empty()) command.Add(row.grandchild);
  const auto start = Clock::now();
  const Captured got = process::Capture(command, 10000, ReadMode::UntilAnswer, row.whole);
  EXPECT_EQ(got.end, CaptureEnd::Finished);
  EXPECT_EQ(got.output, row.answer);
  EXPECT_EQ(got.exitStatus, row.exitStatus);
  EXPECT_LT(MillisecondsSince(start), 4000);
  const std::string pid = WaitForFile(scratch.File("tool.pid"), 0);
  ASSERT_NE(pid, "(no file)");
  EXPECT_FALSE(ProcessRuns(std::stol(pid))) << "the tool still runs";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PipeHeldAfterTheAnswer,
    ::testing::Values(HeldRow{"a grandchild holds the pipe", "text parent spawn", "sleep 10000", &EndsWithParentLine,
                              "parent\n", 0},
                      HeldRow{"the tool holds the pipe", "text List sleep 200 text end sleep 20000", "",
                              &EndsWithEndLine, "List\nend\n", std::nullopt},
                      // Judged on all that came so far: the blank line alone is no listing.
                      HeldRow{"the closing blank line comes in a chunk of its own",
                              "hex " + Hex("List of devices attached\nA\tdevice\n") + " sleep 300 hex 0a sleep 20000",
                              "", &ListingClosed, "List of devices attached\nA\tdevice\n\n", std::nullopt}),
    RowName<HeldRow>);

TEST_F(Capture, UntilAnswerCollectsEveryChunkUpToTheWholeAnswer) {
  const PumpedMessages pumped;
  const Captured got = process::Capture(Child("hex " + Hex("List of") + " sleep 200 hex " +
                                              Hex(" devices\r\nA\tdevice\r\n") + " sleep 200 hex " + Hex("end\n")),
                                        kGenerousTimeoutMs, ReadMode::UntilAnswer, &EndsWithEndLine);
  EXPECT_EQ(got.end, CaptureEnd::Finished);
  EXPECT_EQ(got.output, "List of devices\r\nA\tdevice\r\nend\n");
  EXPECT_GE(g_pumpCalls, 3);  // the window is served while it waits
}

// A command ended at its time-out: its steps (after "pid FILE"), the time-out and the read mode.
struct TimedOutRow {
  const char* name;
  std::string steps;
  int timeoutMs;
  ReadMode mode;
};

void PrintTo(const TimedOutRow& row, std::ostream* out) { *out << row.name; }

// Runs the row's command, which must be ended at its time-out with nothing kept. The reading used up
// the time-out: no second one is spent on the command's end.
void ExpectEndedAtTheTimeOut(const TimedOutRow& row) {
  ScratchFolder scratch;
  const auto start = Clock::now();
  const Captured got = process::Capture(Child("pid " + scratch.File("pid") + " " + row.steps), row.timeoutMs, row.mode,
                                        &EndsWithEndLine);
  const long long elapsed = MillisecondsSince(start);
  EXPECT_EQ(got.end, CaptureEnd::TimedOut);
  EXPECT_EQ(got.output, "");
  EXPECT_EQ(got.exitStatus, std::nullopt);
  EXPECT_GE(elapsed, row.timeoutMs - 50);
  EXPECT_LT(elapsed, row.timeoutMs + kEndingMs);
  const std::string pid = WaitForFile(scratch.File("pid"), 0);
  ASSERT_NE(pid, "(no file)");
  EXPECT_FALSE(ProcessRuns(std::stol(pid))) << "the command still runs";
}

// Silent with its output open, or an answer that never becomes whole: ended at the time-out,
// with nothing kept, while the window is served.
class SilentUntilAnswer : public Capture, public ::testing::WithParamInterface<TimedOutRow> {};

TEST_P(SilentUntilAnswer, EndsAtTheTimeOut) {
  const PumpedMessages pumped;
  ExpectEndedAtTheTimeOut(GetParam());
  EXPECT_GE(g_pumpCalls, 10);
}

INSTANTIATE_TEST_SUITE_P(Rows, SilentUntilAnswer,
                         ::testing::Values(TimedOutRow{"nothing written", "sleep 20000", 1500, ReadMode::UntilAnswer},
                                           TimedOutRow{"an answer never whole",
                                                       "hex " + Hex("List of devices attached\r\n") + " sleep 20000",
                                                       1500, ReadMode::UntilAnswer}),
                         RowName<TimedOutRow>);

// Ended at the time-out, its output dropped, in either mode: read to end once the output has
// closed and the tool still runs; until answer while it runs on silent, or after writing.
class PastTheTimeOut : public Capture, public ::testing::WithParamInterface<TimedOutRow> {};

TEST_P(PastTheTimeOut, CommandsAreEndedAndTheirOutputDropped) { ExpectEndedAtTheTimeOut(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, PastTheTimeOut,
                         ::testing::Values(TimedOutRow{"read to end: output closed, still running",
                                                       "text hello close sleep 20000", 500, ReadMode::ToEnd},
                                           TimedOutRow{"until answer: silent past the time-out", "sleep 20000", 1500,
                                                       ReadMode::UntilAnswer},
                                           TimedOutRow{"until answer: wrote, then runs past the time-out",
                                                       "hex 6869 sleep 20000", 1500, ReadMode::UntilAnswer}),
                         RowName<TimedOutRow>);

TEST_F(Capture, UntilAnswerKeepsABoundedAnswer) {
  const Captured got = process::Capture(Child("write 3000000"), kGenerousTimeoutMs, ReadMode::UntilAnswer);
  EXPECT_EQ(got.end, CaptureEnd::Finished);  // read to its end, so the writer could finish
  EXPECT_GE(got.output.size(), kAnswerLimit);
  EXPECT_LE(got.output.size(), kAnswerLimit + 1024);
  EXPECT_TRUE(got.output == Pattern(got.output.size()));
}

TEST_F(Capture, NegativeTimeOutCountsAsZero) {
  const auto start = Clock::now();
  const Captured got = process::Capture(Child("sleep 20000"), -1, ReadMode::UntilAnswer);
  EXPECT_EQ(got.end, CaptureEnd::TimedOut);
  EXPECT_LT(MillisecondsSince(start), 3000);
}

// ---------------------------------------------------------------------------------------------
// Runs cancelled once the window is gone

int g_cancelAfterPumpCalls = 0;
void CancellingPump() {
  CountingPump();
  if (g_pumpCalls == g_cancelAfterPumpCalls) SetCancelled(true);
}

TEST_F(Capture, CancellingEndsTheRunningToolAtOnceAndStartsNoOther) {
  for (const ReadMode mode : {ReadMode::ToEnd, ReadMode::UntilAnswer}) {
    SCOPED_TRACE(mode == ReadMode::ToEnd ? "to end" : "until answer");
    // The cancel comes while the call waits on a tool that has said something (as when the window
    // closes during an install): the tool is ended and what it said is not kept.
    g_cancelAfterPumpCalls = 5;
    const PumpedMessages pumped(&CancellingPump);
    const auto start = Clock::now();
    const Captured got = process::Capture(Child("hex " + Hex("partial") + " sleep 20000"), 30000, mode);
    const Captured later = process::Capture(Child("hex 61"), 5000, mode);
    const long long elapsed = MillisecondsSince(start);
    SetCancelled(false);
    EXPECT_EQ(got.end, CaptureEnd::Cancelled);
    EXPECT_EQ(got.output, "");
    EXPECT_EQ(got.exitStatus, std::nullopt);
    EXPECT_EQ(later.end, CaptureEnd::Cancelled);
    EXPECT_EQ(later.output, "");
    EXPECT_LT(elapsed, 10000);  // the tool would have run for 20 s
    // Runs start again once the cancel is lifted.
    EXPECT_EQ(RunCaptured(Child("hex 61 sleep 300 hex 62"), 5000, mode), "ab");
  }
}

// ---------------------------------------------------------------------------------------------
// The message pump

TEST_F(Capture, PumpIsServedWhileTheToolIsSilent) {
  for (const ReadMode mode : {ReadMode::ToEnd, ReadMode::UntilAnswer}) {
    SCOPED_TRACE(Name(mode));
    const PumpedMessages pumped;
    EXPECT_EQ(RunCaptured(Child("sleep 1200 text ok"), kGenerousTimeoutMs, mode), "ok\n");
    EXPECT_GE(g_pumpCalls, 10);
  }
}

TEST_F(Capture, PumpIsNotCalledOnceUninstalled) {
  const MessageSource source;
  g_pumpCalls = 0;
  SetMessagePump(&CountingPump);
  SetMessagePump(nullptr);
  EXPECT_EQ(RunCaptured(Child("hex 61 sleep 300 hex 62"), kGenerousTimeoutMs, ReadMode::ToEnd), "ab");
  EXPECT_EQ(g_pumpCalls, 0);
  HandleWaitingMessages();
}

// ---------------------------------------------------------------------------------------------
// What cannot start, and what reaches the child

// A program that cannot start: its path, where "{scratch}" stands for a scratch folder of the case
// and "{child}" for the scripted child, and its arguments.
struct NotStartedRow {
  const char* name;
  std::string program;
  std::vector<std::string> arguments;
  CaptureEnd end = CaptureEnd::NotStarted;  // Missing where the program is not there at all
};

void PrintTo(const NotStartedRow& row, std::ostream* out) { *out << row.name; }

// The row's program in the case's scratch folder.
base::Command CommandOf(const NotStartedRow& row, const ScratchFolder& scratch) {
  std::string program = row.program;
  if (program == "{scratch}") program = Utf8Of(scratch.Path());
  if (program.starts_with("{scratch}/")) program = scratch.File(program.substr(10));
  if (program == "{child}") program = TestChild();
  base::Command command{program, {}};
  for (const std::string& argument : row.arguments) command.Add(argument);
  return command;
}

class NotStarted : public Capture, public ::testing::WithParamInterface<NotStartedRow> {};

TEST_P(NotStarted, ProgramsGiveNothingAtOnce) {
  ScratchFolder scratch;
  const base::Command command = CommandOf(GetParam(), scratch);
  for (const ReadMode mode : {ReadMode::ToEnd, ReadMode::UntilAnswer}) {
    SCOPED_TRACE(Name(mode));
    const auto start = Clock::now();
    const Captured got = process::Capture(command, kGenerousTimeoutMs, mode);
    EXPECT_EQ(got.end, GetParam().end);
    EXPECT_EQ(got.output, "");
    EXPECT_EQ(got.exitStatus, std::nullopt);
    EXPECT_LT(MillisecondsSince(start), 2500);  // far short of what a started command could take
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NotStarted,
    ::testing::ValuesIn(std::vector<NotStartedRow>{
        {"no program", "", {}},
        {"no program, arguments", "", {"devices"}},
        {"no such program", "{scratch}/no such folder/platform-tools/adb", {"devices"}, CaptureEnd::Missing},
        {"no such file in a folder that is there", "{scratch}/adb", {"devices"}, CaptureEnd::Missing},
        {"a folder", "{scratch}", {}},
        {"a zero byte in an argument", "{child}", {"hex", std::string("61\0x", 4)}},
    }),
    RowName<NotStartedRow>);

// Every argument arrives as it was given, whether written as a word or as a path (which the
// command's text form always quotes).
TEST_F(Capture, ArgumentsReachTheChildExactly) {
  const std::vector<std::string> args = {
      "plain",
      "two words",
      "",
      "tab\there",
      "new\nline",
      "\"quoted\"",
      "quote\"inside",
      "\"",
      "\\\"",
      "back\\slash",
      "trailing\\",
      "trailing two\\\\",
      "\\\\server\\share\\",
      "C:\\Program Files\\Android\\sdk\\",
      "C:\\Program Files\\Android\\sdk\\platform-tools\\adb.exe",
      "/home/user/My APKs/app \"final\".apk",
      "$HOME",
      "${PATH}",
      "`id`",
      "$(id)",
      "a;b",
      "a && b || c",
      "|<>&^%PATH%!",
      "$HOME;`id`&|<>^%PATH%!",
      "'single'",
      "*?[a-z]",
      "~",
      "caf\xC3\xA9",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",  // Japanese, beyond every ANSI code page of Europe
      "\xF0\x9F\x98\x80",                      // beyond the BMP: a surrogate pair in UTF-16
      "na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
  };
  std::string expected = "argc " + std::to_string(args.size()) + "\n";
  for (const std::string& arg : args) expected += "arg " + Hex(arg) + "\n";
  for (const bool asPaths : {false, true}) {
    SCOPED_TRACE(asPaths ? "as paths" : "as words");
    base::Command command = Child("args");
    for (const std::string& arg : args) asPaths ? command.AddPath(arg) : command.Add(arg);
    EXPECT_EQ(RunCaptured(command, kGenerousTimeoutMs, ReadMode::ToEnd), expected);
  }
}

TEST_F(Capture, ProgramInAFolderWithSpacesAndLettersBeyondAscii) {
  ScratchFolder scratch;
  const std::filesystem::path child = PathOf(TestChild());
  const std::filesystem::path folder = scratch.Path() / PathOf("Velmora t\xC3\xABst \xE2\x98\x83 $HOME;`x`");
  std::filesystem::create_directories(folder);
  const std::filesystem::path copy = folder / ("tool" + child.extension().string());
  std::filesystem::copy_file(child, copy);
  EXPECT_EQ(RunCaptured({Utf8Of(copy), {{"hex", false}, {"6f6b", false}}}, kGenerousTimeoutMs, ReadMode::ToEnd), "ok");
}

// ---------------------------------------------------------------------------------------------
// Programs started on their own

TEST_F(Capture, StartProgramStartsWithoutWaiting) {
  ScratchFolder scratch;
  const std::string record = scratch.File("record");
  base::Command command = Child("sleep 2000 record");
  command.AddPath(record);
  EXPECT_TRUE(StartProgram(command, false, kShowNormal));
  EXPECT_EQ(WaitForFile(record, 0), "(no file)");  // it did not wait for the program
  EXPECT_NE(WaitForFile(record, 30000), "(no file)");
}

TEST_F(Capture, StartProgramWaitsForTheEndWhenAsked) {
  ScratchFolder scratch;
  const std::string record = scratch.File("record");
  base::Command command = Child("sleep 300 record");
  command.AddPath(record);
  const auto start = Clock::now();
  EXPECT_TRUE(SystemRunner().StartProgram(command, true, kShowNormal));
  EXPECT_GE(MillisecondsSince(start), 290);
  EXPECT_NE(WaitForFile(record, 0), "(no file)");                   // already there
  EXPECT_TRUE(StartProgram({TestChild(), {}}, true, kShowNormal));  // no arguments at all
}

// As the emulator manager, "avd manager", lies in the SDK.
TEST_F(Capture, StartProgramInAFolderWithSpaces) {
  ScratchFolder scratch;
  const std::filesystem::path child = PathOf(TestChild());
  const std::filesystem::path folder = scratch.Path() / PathOf("Android SDK \xE2\x98\x83 $HOME `x`;");
  std::filesystem::create_directories(folder);
  const std::filesystem::path manager = folder / ("avd manager" + child.extension().string());
  std::filesystem::copy_file(child, manager);
  for (const bool wait : {true, false}) {
    SCOPED_TRACE(wait ? "waiting" : "not waiting");
    const std::string record = scratch.File(wait ? "waited" : "not waited");
    EXPECT_TRUE(StartProgram({Utf8Of(manager), {{"record", false}, {record, true}}}, wait, kShowNormal));
    EXPECT_NE(WaitForFile(record, 30000), "(no file)");
  }
}

// As start-up starts adb's server: hidden, not waited for, the tool named without a suffix as the
// SDK's commands name it. The program goes on only once the call has returned (it awaits a file
// written afterwards), so a call that waited for it would find it ended in vain; once it has ended,
// nothing of it is left here (the case's own check: no child, no zombie, no descriptor).
TEST_F(Capture, HiddenStartReturnsWhileTheProgramRunsAndLeavesNothingOnceItEnds) {
  ScratchFolder scratch;
  const std::string go = scratch.File("go");
  const std::string record = scratch.File("record");
  const std::string pid = scratch.File("pid");
  std::filesystem::path program = PathOf(TestChild());
  program.replace_extension();
  base::Command command{Utf8Of(program), {}};
  command.Add("pid").AddPath(pid).Add("await").AddPath(go).Add("30000").Add("record").AddPath(record);
  ASSERT_TRUE(SystemRunner().StartProgram(command, false, kShowHidden));
  WriteWholeFile(go, "go");
  EXPECT_NE(WaitForFile(record, 30000), "(no file)") << "the call waited for the program";
  const std::string id = WaitForFile(pid, 30000);
  ASSERT_NE(id, "(no file)");
  const auto start = Clock::now();
  while (ProcessRuns(std::stol(id)) && MillisecondsSince(start) < 30000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(ProcessRuns(std::stol(id)));
}

class FailedStart : public Capture, public ::testing::WithParamInterface<NotStartedRow> {};

TEST_P(FailedStart, IsFalseAtOnce) {
  ScratchFolder scratch;
  const std::string program = CommandOf(GetParam(), scratch).program;
  for (const bool wait : {false, true}) {
    SCOPED_TRACE(wait ? "waiting" : "not waiting");
    const auto start = Clock::now();
    EXPECT_FALSE(StartProgram({program, {}}, wait, kShowNormal));
    EXPECT_FALSE(StartProgram({program, {}}, wait, kShowHidden));
    EXPECT_FALSE(SystemRunner().StartProgram({program, {{"x", false}}}, wait, kShowNormal));
    EXPECT_EQ(StartWatchedProgram({program, {}}, kShowNormal), nullptr);
    EXPECT_EQ(SystemRunner().StartWatchedProgram({program, {{"x", false}}}, kShowNormal), nullptr);
    EXPECT_LT(MillisecondsSince(start), 2500);  // reported at once, never waited for
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, FailedStart,
                         ::testing::ValuesIn(std::vector<NotStartedRow>{
                             {"no program", "", {}},
                             {"no such program", "{scratch}/no such folder/avd manager", {}},
                             {"a folder", "{scratch}", {}},
                         }),
                         RowName<NotStartedRow>);

TEST_F(Capture, WatchedProgramsEndIsSeenWithItsExitStatus) {
  const std::unique_ptr<WatchedProgram> running = StartWatchedProgram(Child("sleep 500 exit 4"), kShowNormal);
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(running->ExitStatus(), std::nullopt);  // it runs, and asking does not wait
  EXPECT_EQ(WaitForExit(*running), 4);
  EXPECT_EQ(running->ExitStatus(), 4);  // asked again, the same answer
}

struct ExitRow {
  const char* name;
  int code;
};

void PrintTo(const ExitRow& row, std::ostream* out) { *out << row.name; }

class WatchedProgramExit : public Capture, public ::testing::WithParamInterface<ExitRow> {};

TEST_P(WatchedProgramExit, IsSeenThroughTheRunner) {
  const std::unique_ptr<WatchedProgram> ending =
      SystemRunner().StartWatchedProgram(Child("exit " + std::to_string(GetParam().code)), kShowNormal);
  ASSERT_NE(ending, nullptr);
  EXPECT_EQ(WaitForExit(*ending), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Rows, WatchedProgramExit,
                         ::testing::Values(ExitRow{"success", 0}, ExitRow{"status 1", 1}, ExitRow{"status 3", 3},
                                           ExitRow{"status 255", 255}),
                         RowName<ExitRow>);

}  // namespace
}  // namespace velmora::process::contract
