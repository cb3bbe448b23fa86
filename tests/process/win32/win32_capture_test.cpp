// What only the Win32 back end of the process layer has, beside the contract
// (tests/process/CaptureContract.cpp) that every back end passes, under Wine: the exit code 1223
// of what it ends, the output read in the ANSI code page, the handles a child inherits, the command
// line and show state a started program receives, and no handle left behind.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureContract.h"
#include "base/Command.h"
#include "base/Utf16.h"
#include "process/Process.h"
#include "tests/support/RowName.h"

namespace velmora::process {
namespace {

using base::Command;
using contract::Child;
using contract::Hex;
using contract::ScratchFolder;
using contract::TestChild;
using contract::WaitForFile;

// Long enough never to cut short a command that is meant to finish, even on a loaded machine.
constexpr int kGenerousTimeoutMs = 30000;

const char* Name(ReadMode mode) { return mode == ReadMode::ToEnd ? "read to end" : "until answer"; }

bool EndsWithEndLine(std::string_view text) { return text.ends_with("end\n"); }
bool EndsWithParentLine(std::string_view text) { return text.ends_with("parent\n"); }

// The child running `steps` after a watcher that records its exit code in `exitFile` is in place.
Command WatchedChild(const std::string& exitFile, std::string_view steps) {
  Command command{TestChild(), {}};
  command.Add("watch-me").AddPath(exitFile);
  const Command rest = Child(steps);
  command.arguments.insert(command.arguments.end(), rest.arguments.begin(), rest.arguments.end());
  return command;
}

class Win32Capture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(TestChild().empty()) << "VELMORA_TESTCHILD must name the scripted child"; }
};

struct NotStartedRow {
  const char* name;
  Command command;
  CaptureEnd end = CaptureEnd::Missing;
};

void PrintTo(const NotStartedRow& row, std::ostream* out) { *out << row.name; }

class Win32NotStarted : public Win32Capture, public ::testing::WithParamInterface<NotStartedRow> {};

TEST_P(Win32NotStarted, CommandsBesidesTheContractsOnesGiveNothing) {
  for (const ReadMode mode : {ReadMode::ToEnd, ReadMode::UntilAnswer}) {
    SCOPED_TRACE(Name(mode));
    const Captured got = Capture(GetParam().command, kGenerousTimeoutMs, mode);
    EXPECT_EQ(got.output, "");
    EXPECT_EQ(got.end, GetParam().end);
    EXPECT_EQ(got.exitStatus, std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Win32NotStarted,
                         ::testing::Values(NotStartedRow{"only spaces", Command{"   ", {}}, CaptureEnd::NotStarted},
                                           NotStartedRow{
                                               "no such drive's program",
                                               Command{"Z:\\velmora\\no\\such\\tool.exe", {{"devices", false}}}},
                                           NotStartedRow{"no such folder with spaces",
                                                         Command{"C:\\no such folder\\adb.exe", {{"devices", false}}}}),
                         test::RowName<NotStartedRow>);

// "Ended" is TerminateProcess with exit code 1223 (ERROR_CANCELLED), whatever ended it.
struct EndedRow {
  const char* name;
  std::string steps;
  int timeoutMs;
  ReadMode mode;
  AnswerTest whole;
};

void PrintTo(const EndedRow& row, std::ostream* out) { *out << row.name; }

class Win32Ended : public Win32Capture, public ::testing::WithParamInterface<EndedRow> {};

TEST_P(Win32Ended, CommandsAreEndedWithCode1223) {
  const EndedRow& row = GetParam();
  ScratchFolder scratch;
  const std::string exitFile = scratch.File("exit");
  Capture(WatchedChild(exitFile, row.steps), row.timeoutMs, row.mode, row.whole);
  EXPECT_EQ(WaitForFile(exitFile, 30000), "1223");
}

INSTANTIATE_TEST_SUITE_P(Rows, Win32Ended,
                         ::testing::Values(EndedRow{"read to end: output closed, still running",
                                                    "hex 6f70656e close sleep 20000", 500, ReadMode::ToEnd, nullptr},
                                           EndedRow{"until answer: silent past the time-out", "sleep 20000", 1500,
                                                    ReadMode::UntilAnswer, nullptr},
                                           EndedRow{"until answer: wrote, then runs past the time-out",
                                                    "hex 6869 sleep 20000", 1500, ReadMode::UntilAnswer,
                                                    &EndsWithEndLine},
                                           EndedRow{"until answer: the tool holds the pipe after its answer",
                                                    "text List sleep 200 text end sleep 20000", 10000,
                                                    ReadMode::UntilAnswer, &EndsWithEndLine}),
                         test::RowName<EndedRow>);

struct AnsiRow {
  const char* name;
  const char* steps;
  std::string output;
};

void PrintTo(const AnsiRow& row, std::ostream* out) { *out << row.name; }

class Win32AnsiOutput : public Win32Capture, public ::testing::WithParamInterface<AnsiRow> {};

TEST_P(Win32AnsiOutput, IsDecodedFromTheAnsiCodePage) {
  ASSERT_EQ(GetACP(), 1252u) << "these cases expect the ANSI code page of the C.UTF-8 locale";
  for (const ReadMode mode : {ReadMode::ToEnd, ReadMode::UntilAnswer}) {
    SCOPED_TRACE(Name(mode));
    EXPECT_EQ(RunCaptured(Child(GetParam().steps), kGenerousTimeoutMs, mode), GetParam().output);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Win32AnsiOutput,
                         ::testing::Values(AnsiRow{"Latin-1 letter", "hex 636166e9", "caf\xC3\xA9"},
                                           AnsiRow{"where 1252 differs from Latin-1", "hex 80", "\xE2\x82\xAC"},
                                           AnsiRow{"UTF-8 bytes read as 1252", "hex c3a9", "\xC3\x83\xC2\xA9"}),
                         test::RowName<AnsiRow>);

// Run on its own under a Japanese locale, where the ANSI code page is 932.
TEST(CodePage932, DoubleByteCharacterAcrossTwoReadsStaysWhole) {
  ASSERT_EQ(GetACP(), 932u) << "this case runs under a Japanese locale";
  // One write of 1025 bytes is read as 1024 and 1: the lead byte of "あ" ends the first chunk.
  const Command command = Child("hex " + Hex(std::string(1023, 'A')) + "82a0");
  for (const ReadMode mode : {ReadMode::ToEnd, ReadMode::UntilAnswer}) {
    SCOPED_TRACE(Name(mode));
    EXPECT_EQ(RunCaptured(command, kGenerousTimeoutMs, mode), std::string(1023, 'A') + "\xE3\x81\x82");
  }
}

// An inheritable pipe that this process holds throughout: no child may ever receive it.
struct Decoy {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  Decoy() {
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    CreatePipe(&read, &write, &security, 0);
  }
  ~Decoy() {
    CloseHandle(read);
    CloseHandle(write);
  }
};

TEST_F(Win32Capture, ChildInheritsOnlyThePipeAndItsStandardInput) {
  const Decoy decoy;
  const std::string decoyLine = "handle " + std::to_string(reinterpret_cast<ULONG_PTR>(decoy.write)) + " pipe";
  for (const ReadMode mode : {ReadMode::ToEnd, ReadMode::UntilAnswer}) {
    SCOPED_TRACE(Name(mode));
    const std::string answer = RunCaptured(Child("handles"), kGenerousTimeoutMs, mode);
    std::istringstream lines(answer);
    int standard = 0;
    for (std::string line; std::getline(lines, line);) {
      EXPECT_NE(line + " ", decoyLine + " ") << "the decoy was inherited";
      if (line.ends_with(" std")) {
        ++standard;
      } else {
        EXPECT_FALSE(line.ends_with(" pipe")) << "a pipe beyond the standard handles: " << line;
      }
    }
    EXPECT_GE(standard, 1) << answer;
  }
}

TEST_F(Win32Capture, ChildReadsThisProgramsStandardInput) {
  // A pipe of our own as standard input for the call, so that the child's reading proves whose
  // input it got.
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, &security, 0));
  DWORD written = 0;
  WriteFile(write, "from the parent", 15, &written, nullptr);
  CloseHandle(write);
  HANDLE previous = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, read);
  const std::string got = RunCaptured(Child("stdin"), kGenerousTimeoutMs, ReadMode::ToEnd);
  SetStdHandle(STD_INPUT_HANDLE, previous);
  CloseHandle(read);
  EXPECT_EQ(got, "stdin from the parent");
}

// What a started program receives: its command line in the Windows form (the program and paths
// always quoted), the show state asked for, and no pipe of ours.
TEST_F(Win32Capture, StartProgramPassesTheCommandLineAndShowState) {
  ScratchFolder scratch;
  const std::string child = TestChild();
  {
    SCOPED_TRACE("waits for the end");
    const std::string record = scratch.File("waited");
    Command command{child, {}};
    command.Add("record").AddPath(record);
    EXPECT_TRUE(StartProgram(command, true, 7));
    // Already there: the call waited for the program's end.
    EXPECT_EQ(WaitForFile(record, 0), "\"" + child + "\" record \"" + record + "\"\nshow=7\nstrays=0\n");
  }
  {
    SCOPED_TRACE("does not wait");
    const std::string record = scratch.File("not waited");
    Command command = Child("sleep 300 record");
    command.AddPath(record);
    EXPECT_TRUE(StartProgram(command, false, kShowNormal));
    EXPECT_EQ(WaitForFile(record, 30000), "\"" + child + "\" sleep 300 record \"" + record + "\"\nshow=1\nstrays=0\n");
  }
  {
    SCOPED_TRACE("hidden, named without its suffix as the SDK's tools are");
    const std::string record = scratch.File("hidden");
    const std::string bare = child.substr(0, child.size() - 4);  // without ".exe"
    Command command{bare, {}};
    command.Add("record").AddPath(record);
    EXPECT_TRUE(StartProgram(command, false, kShowHidden));
    EXPECT_EQ(WaitForFile(record, 30000), "\"" + bare + "\" record \"" + record + "\"\nshow=0\nstrays=0\n");
  }
  {
    SCOPED_TRACE("a folder with spaces and letters beyond the ANSI code page");
    const std::string folder = scratch.File("Velmora t\xC3\xABst \xE2\x98\x83");
    const std::string copy = folder + "\\tool.exe";
    CreateDirectoryW(base::Widen(folder).c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(base::Widen(child).c_str(), base::Widen(copy).c_str(), FALSE));
    const std::string record = scratch.File("copy");
    Command command{copy, {}};
    command.Add("record").AddPath(record);
    EXPECT_TRUE(StartProgram(command, true, kShowNormal));
    EXPECT_EQ(WaitForFile(record, 0), "\"" + copy + "\" record \"" + record + "\"\nshow=1\nstrays=0\n");
  }
}

TEST_F(Win32Capture, NoHandleOutlivesACall) {
  // GetProcessHandleCount is a stub under Wine: probe the handle numbers instead.
  const auto count = [] {
    int open = 0;
    for (ULONG_PTR value = 4; value < 65536; value += 4) {
      DWORD flags = 0;
      if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++open;
    }
    return open;
  };
  Command heldByAGrandchild = Child("text parent spawn");
  heldByAGrandchild.Add("sleep 10000");
  struct Run {
    Command command;
    ReadMode mode;
    AnswerTest whole;
  };
  const std::vector<Run> runs = {
      {Child("write 3000"), ReadMode::ToEnd, nullptr},
      {Child("write 3000"), ReadMode::UntilAnswer, nullptr},
      {Child("hex 61 close sleep 20000"), ReadMode::ToEnd, nullptr},                 // ended at the time-out
      {Child("sleep 20000"), ReadMode::UntilAnswer, nullptr},                        // ended at the time-out
      {Child("hex 656e640a sleep 20000"), ReadMode::UntilAnswer, &EndsWithEndLine},  // ended after its answer
      {Command{"Z:\\velmora\\no\\such\\tool.exe", {}}, ReadMode::ToEnd, nullptr},
      // The read that a grandchild keeps going after the answer is cancelled, its pipe closed.
      {heldByAGrandchild, ReadMode::UntilAnswer, &EndsWithParentLine},
  };
  // And a program started in the background, as adb's server is at start-up.
  const auto all = [&] {
    for (const Run& run : runs) Capture(run.command, 300, run.mode, run.whole);
    EXPECT_TRUE(StartProgram(Child("exit 0"), false, kShowHidden));
  };
  all();  // warm-up
  const int before = count();
  EXPECT_GT(before, 0);
  all();
  EXPECT_EQ(count(), before);
}

}  // namespace
}  // namespace velmora::process
