// RunCaptured against real child programs: the test program
// velmora_testchild of tools/testprogs. After every case no child and no descriptor is left.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process/Process.h"
#include "process/Runner.h"
#include "ProcessTestSupport.h"

namespace velmora::process {
namespace {

using testing::ElapsedMs;
using testing::NoLeaksTest;
using testing::ScratchFolder;
using testing::TestChildCommand;
using Clock = std::chrono::steady_clock;

const std::string R = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

std::string Pattern(std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Descriptors opened without close-on-exec, as a careless library might: none may reach a child.
class CarelessDescriptors {
 public:
  CarelessDescriptors() {
    fds_.push_back(::open("/dev/null", O_RDONLY));
    fds_.push_back(::open("/dev/null", O_WRONLY));
    int pipeFds[2];
    if (::pipe(pipeFds) == 0) {
      fds_.push_back(pipeFds[0]);
      fds_.push_back(pipeFds[1]);
    }
    fds_.push_back(::dup(1));
  }
  ~CarelessDescriptors() {
    for (const int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  CarelessDescriptors(const CarelessDescriptors&) = delete;
  CarelessDescriptors& operator=(const CarelessDescriptors&) = delete;
  std::size_t Count() const { return fds_.size(); }

 private:
  std::vector<int> fds_;
};

// The descriptor numbers in velmora_testchild's "list-fds" answer.
std::vector<int> ListedDescriptors(const std::string& answer) {
  std::vector<int> fds;
  for (const std::string& line : Lines(answer)) {
    if (line.rfind("fd ", 0) == 0) fds.push_back(std::stoi(line.substr(3)));
  }
  return fds;
}

std::atomic<int> g_pumpCalls{0};
void CountingPump() { ++g_pumpCalls; }

class RunCapturedTest : public NoLeaksTest {
 protected:
  void SetUp() override {
    NoLeaksTest::SetUp();
    g_pumpCalls = 0;
  }
  void TearDown() override {
    SetMessagePump(nullptr);
    NoLeaksTest::TearDown();
  }
};

// ---------------------------------------------------------------------------------------------
// Read to end

TEST_F(RunCapturedTest, CollectsEveryByteFromStdoutAndStderr) {
  for (const std::size_t n : {0u, 1u, 1023u, 1024u, 1025u, 4096u, 100000u}) {
    for (const char* where : {"out", "err", "both"}) {
      const Captured c = Capture(TestChildCommand("write", std::to_string(n), where), 5000, ReadMode::ToEnd);
      EXPECT_EQ(c.end, CaptureEnd::Finished) << n << " " << where;
      EXPECT_EQ(c.exitCode, 0) << n << " " << where;
      EXPECT_EQ(c.output.size(), n) << n << " " << where;
      EXPECT_TRUE(c.output == Pattern(0, n)) << n << " " << where;
    }
  }
}

TEST_F(RunCapturedTest, RunCapturedGivesTheTextAlone) {
  EXPECT_EQ(RunCaptured(TestChildCommand("write", "30", "both"), 5000, ReadMode::ToEnd), Pattern(0, 30));
  EXPECT_EQ(SystemRunner().RunCaptured(TestChildCommand("write", "5", "out"), 5000, ReadMode::ToEnd), "abcde");
}

TEST_F(RunCapturedTest, ZeroByteCutsItsChunk) {
  EXPECT_EQ(RunCaptured(TestChildCommand("chunks", Hex(std::string("abc\0def\n", 8))), 5000, ReadMode::ToEnd), "abc");
  // Each chunk is cut by itself: what follows in a later chunk still counts.
  EXPECT_EQ(RunCaptured(TestChildCommand("chunks", Hex(std::string("abc\0de", 6)), Hex("ghi\n")), 5000, ReadMode::ToEnd),
            "abcghi\n");
  EXPECT_EQ(RunCaptured(TestChildCommand("chunks", Hex(std::string("\0xyz", 4)), Hex("!")), 5000, ReadMode::ToEnd), "!");
}

TEST_F(RunCapturedTest, DecodesUtf8AcrossChunks) {
  // 1023 bytes and a two-byte character in one write: the first 1024-byte read ends in its middle.
  const std::string straddling = std::string(1023, 'a') + "\xC3\xA9" + "z";
  EXPECT_EQ(RunCaptured(TestChildCommand("chunks", Hex(straddling)), 5000, ReadMode::ToEnd), straddling);
  // A character split over two writes 200 ms apart, so over two reads.
  EXPECT_EQ(RunCaptured(TestChildCommand("chunks", Hex("x\xE2\x82"), Hex("\xAC" "y")), 5000, ReadMode::ToEnd),
            "x\xE2\x82\xAC" "y");
  // Invalid bytes, and an unfinished character at the end.
  EXPECT_EQ(RunCaptured(TestChildCommand("chunks", Hex("\xFF" "A"), Hex("ok\xE2\x82")), 5000, ReadMode::ToEnd),
            R + "Aok" + R);
}

TEST_F(RunCapturedTest, CommandThatWritesNothing) {
  const Captured c = Capture(TestChildCommand("exit", "0"), 5000, ReadMode::ToEnd);
  EXPECT_EQ(c.end, CaptureEnd::Finished);
  EXPECT_EQ(c.output, "");
  EXPECT_EQ(c.exitCode, 0);
}

TEST_F(RunCapturedTest, ReportsTheExitCode) {
  const Captured c = Capture(TestChildCommand("exit", "42"), 5000, ReadMode::ToEnd);
  EXPECT_EQ(c.end, CaptureEnd::Finished);
  EXPECT_EQ(c.exitCode, 42);
}

TEST_F(RunCapturedTest, CommandStillRunningAtTheTimeOutIsKilledAndItsOutputDiscarded) {
  // The command writes, closes its output and keeps running: reading ends, the wait times out.
  ScratchFolder scratch;
  const auto pidFile = scratch.Path() / "pid";
  const auto start = Clock::now();
  const Captured c = Capture(TestChildCommand("close-and-sleep", "20000", pidFile.string()), 500, ReadMode::ToEnd);
  const auto elapsed = ElapsedMs(start);
  EXPECT_EQ(c.end, CaptureEnd::TimedOut);
  EXPECT_EQ(c.output, "");  // "hello" was collected, and dropped
  EXPECT_EQ(c.exitCode, -1);
  EXPECT_GE(elapsed, 450);
  EXPECT_LT(elapsed, 5000);
  const std::string pid = ReadFile(pidFile);
  ASSERT_FALSE(pid.empty());
  EXPECT_EQ(::kill(static_cast<pid_t>(std::stol(pid)), 0), -1) << "the child still runs";
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(RunCapturedTest, TimeOutBoundsOnlyTheWaitAfterReading) {
  // Reading to the end has no limit: a command that stays silent for longer than the
  // time-out but ends when its output does is not ended.
  const auto start = Clock::now();
  const Captured c = Capture(TestChildCommand("after", "1500", Hex("done\n")), 300, ReadMode::ToEnd);
  EXPECT_EQ(c.end, CaptureEnd::Finished);
  EXPECT_EQ(c.output, "done\n");
  EXPECT_GE(ElapsedMs(start), 1450);
}

TEST_F(RunCapturedTest, GrandchildHoldingThePipeKeepsTheReadGoing) {
  const auto start = Clock::now();
  const Captured c = Capture(TestChildCommand("grandchild-holds", "1000"), 5000, ReadMode::ToEnd);
  EXPECT_EQ(c.end, CaptureEnd::Finished);
  EXPECT_EQ(c.output, "parent\ngrandchild\n");
  EXPECT_GE(ElapsedMs(start), 900);
}

TEST_F(RunCapturedTest, GrandchildNotHoldingThePipeDoesNotHoldTheRead) {
  const auto start = Clock::now();
  const Captured c = Capture(TestChildCommand("grandchild-detached", "5000"), 5000, ReadMode::ToEnd);
  EXPECT_EQ(c.end, CaptureEnd::Finished);
  EXPECT_EQ(c.output, "parent\n");
  EXPECT_LT(ElapsedMs(start), 2000);
}

TEST_F(RunCapturedTest, ProgramsThatCannotStartReturnAtOnce) {
  ScratchFolder scratch;
  const auto notExecutable = scratch.Path() / "plain file";
  std::ofstream(notExecutable) << "#!/bin/sh\necho no\n";
  ::chmod(notExecutable.c_str(), 0644);
  const auto noInterpreter = scratch.Path() / "no-magic";
  std::ofstream(noInterpreter) << "echo no\n";
  ::chmod(noInterpreter.c_str(), 0755);

  const std::vector<base::Command> commands = {
      {"", {}},
      {"", {{"devices", false}}},
      {"/nonexistent/velmora/platform-tools/adb", {{"devices", false}}},
      {"velmora-no-such-program-on-path", {{"--version", false}}},
      {scratch.Path().string(), {}},  // a folder
      {notExecutable.string(), {}},
      {noInterpreter.string(), {}},  // never handed to a shell
      {testing::kTestChild, {{std::string("zero\0byte", 9), false}}},
  };
  for (const ReadMode mode : {ReadMode::ToEnd, ReadMode::UntilAnswer}) {
    for (const base::Command& command : commands) {
      const auto start = Clock::now();
      const Captured c = Capture(command, 5000, mode);
      EXPECT_EQ(c.end, CaptureEnd::NotStarted) << command.program;
      EXPECT_EQ(c.output, "") << command.program;
      EXPECT_EQ(c.exitCode, -1) << command.program;
      EXPECT_LT(ElapsedMs(start), 2500) << command.program;  // far short of the 5 s a started command could take
    }
  }
}

TEST_F(RunCapturedTest, BareProgramNameIsLookedUpOnPath) {
  EXPECT_EQ(RunCaptured({"echo", {{"a  b", false}, {"c", true}}}, 5000, ReadMode::ToEnd), "a  b c\n");
}

TEST_F(RunCapturedTest, ArgumentsReachTheChildExactly) {
  const std::vector<std::string> hostile = {
      "plain",
      "with space",
      "\"quoted\"",
      "\"",
      "$HOME",
      "${PATH}",
      "`id`",
      "$(id)",
      "a;b",
      "a && b || c",
      "|<>&",
      "'single'",
      "*?[a-z]",
      "~",
      "back\\slash",
      "trailing\\",
      "\\\\server\\share\\",
      "\\\"",
      "",
      "tab\there",
      "new\nline",
      "na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
      "C:\\Program Files\\Android\\sdk\\platform-tools\\adb.exe",
      "/home/user/My APKs/app \"final\".apk",
  };
  base::Command command = TestChildCommand("echo-args");
  for (const std::string& arg : hostile) command.AddPath(arg);

  std::string expected = "argc " + std::to_string(hostile.size() + 1) + "\narg " + Hex("echo-args") + "\n";
  for (const std::string& arg : hostile) expected += "arg " + Hex(arg) + "\n";
  EXPECT_EQ(RunCaptured(command, 5000, ReadMode::ToEnd), expected);
}

TEST_F(RunCapturedTest, ChildInheritsNoOtherDescriptor) {
  CarelessDescriptors careless;
  ASSERT_EQ(careless.Count(), 5u);
  for (const ReadMode mode : {ReadMode::ToEnd, ReadMode::UntilAnswer}) {
    const std::string answer = RunCaptured(TestChildCommand("list-fds"), 5000, mode);
    const std::vector<int> fds = ListedDescriptors(answer);
    ASSERT_FALSE(fds.empty()) << answer;
    for (const int fd : fds) EXPECT_LE(fd, 2) << answer;
    // Standard output and standard error are the pipe; standard input is ours.
    EXPECT_NE(answer.find("fd 1 -> pipe:"), std::string::npos) << answer;
    EXPECT_NE(answer.find("fd 2 -> pipe:"), std::string::npos) << answer;
    char ours[512] = {};
    const ssize_t n = ::readlink("/proc/self/fd/0", ours, sizeof ours - 1);
    if (n > 0) {
      EXPECT_NE(answer.find("fd 0 -> " + std::string(ours, static_cast<std::size_t>(n)) + "\n"), std::string::npos)
          << answer;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The message pump

TEST_F(RunCapturedTest, PumpRunsBetweenChunksAndWhileTheToolIsSilent) {
  SetMessagePump(&CountingPump);
  const auto start = Clock::now();
  const Captured c = Capture(TestChildCommand("slow", "3", "400"), 5000, ReadMode::ToEnd);
  EXPECT_EQ(c.output, "line 0\nline 1\nline 2\n");
  EXPECT_GE(ElapsedMs(start), 750);
  // Three chunks, and 800 ms of silence with a call every 25 ms or so.
  EXPECT_GE(g_pumpCalls.load(), 3 + 10);
  EXPECT_LE(g_pumpCalls.load(), 3 + 800 / 10);  // waiting, not spinning
}

void IdlePump() {}

double CpuSecondsUsed() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST_F(RunCapturedTest, SilentToolKeepsTheCpuNearIdle) {
  for (const MessagePump pump : {&IdlePump, static_cast<MessagePump>(nullptr)}) {
    SetMessagePump(pump);
    const double before = CpuSecondsUsed();
    EXPECT_EQ(RunCaptured(TestChildCommand("after", "2000", Hex("x")), 5000, ReadMode::ToEnd), "x");
    EXPECT_LT(CpuSecondsUsed() - before, 0.1);  // under 5% of a core over the 2 s
  }
}

TEST_F(RunCapturedTest, PumpIsNotCalledWhenUninstalled) {
  SetMessagePump(nullptr);
  EXPECT_EQ(RunCaptured(TestChildCommand("slow", "2", "300"), 5000, ReadMode::ToEnd), "line 0\nline 1\n");
  EXPECT_EQ(g_pumpCalls.load(), 0);
}

// ---------------------------------------------------------------------------------------------
// Reading until the answer is whole

// A whole answer: one that ends with a line reading "end".
bool EndsWithEndLine(std::string_view text) { return text.ends_with("end\n"); }

TEST_F(RunCapturedTest, UntilAnswerReturnsOnceTheAnswerIsWhole) {
  // Whoever keeps the pipe open after the answer, the call does not wait for it: a grandchild (as
  // adb's server does), or the tool itself, which is then ended with its answer kept.
  const auto parentLine = [](std::string_view text) { return text.ends_with("parent\n"); };
  const auto endLine = &EndsWithEndLine;
  struct Case {
    base::Command command;
    AnswerTest whole;
    const char* answer;
  };
  const Case cases[] = {
      {TestChildCommand("grandchild-holds", "30000"), parentLine, "parent\n"},
      {TestChildCommand("hold", "30000", Hex("List\n"), Hex("end\n")), endLine, "List\nend\n"},
  };
  for (const Case& c : cases) {
    const auto start = Clock::now();
    const Captured captured = Capture(c.command, 10000, ReadMode::UntilAnswer, c.whole);
    EXPECT_EQ(captured.end, CaptureEnd::Finished) << c.answer;
    EXPECT_EQ(captured.output, c.answer);
    EXPECT_LT(ElapsedMs(start), 4000) << c.answer;
  }
}

TEST_F(RunCapturedTest, UntilAnswerCollectsEveryChunkUpToTheWholeAnswer) {
  // Several chunks 200 ms apart, the last one completing the answer; the child then ends.
  SetMessagePump(&CountingPump);
  const Captured c =
      Capture(TestChildCommand("chunks", Hex("List of"), Hex(" devices\nA\tdevice\n"), Hex("end\n")), 5000,
              ReadMode::UntilAnswer, &EndsWithEndLine);
  EXPECT_EQ(c.end, CaptureEnd::Finished);
  EXPECT_EQ(c.output, "List of devices\nA\tdevice\nend\n");
  EXPECT_GE(g_pumpCalls.load(), 3);  // the window is served while it waits
}

TEST_F(RunCapturedTest, UntilAnswerEndsWithThePipe) {
  // No answer test, or one that never holds: the pipe's end ends the reading.
  EXPECT_EQ(RunCaptured(TestChildCommand("write", "5000", "out"), 5000, ReadMode::UntilAnswer), Pattern(0, 5000));
  EXPECT_EQ(RunCaptured(TestChildCommand("slow", "2", "300"), 5000, ReadMode::UntilAnswer, &EndsWithEndLine),
            "line 0\nline 1\n");
  const Captured nothing = Capture(TestChildCommand("exit", "3"), 5000, ReadMode::UntilAnswer);
  EXPECT_EQ(nothing.end, CaptureEnd::Finished);
  EXPECT_EQ(nothing.output, "");
  EXPECT_EQ(nothing.exitCode, 3);
}

TEST_F(RunCapturedTest, UntilAnswerOfASilentCommandEndsAtTheTimeOut) {
  // Silent with its output open, or an answer that never becomes whole: ended at the time-out,
  // with nothing kept, while the window is served.
  for (const base::Command& command :
       {TestChildCommand("sleep", "20000"), TestChildCommand("hold", "20000", Hex("List of devices attached\n"))}) {
    SetMessagePump(&CountingPump);
    g_pumpCalls = 0;
    const auto start = Clock::now();
    const Captured c = Capture(command, 800, ReadMode::UntilAnswer, &EndsWithEndLine);
    const auto elapsed = ElapsedMs(start);
    EXPECT_EQ(c.end, CaptureEnd::TimedOut);
    EXPECT_EQ(c.output, "");
    EXPECT_GE(elapsed, 750);
    EXPECT_LT(elapsed, 5000);
    EXPECT_GE(g_pumpCalls.load(), 10);
  }
}

TEST_F(RunCapturedTest, UntilAnswerKeepsABoundedAnswer) {
  const Captured c = Capture(TestChildCommand("write", "3000000", "out"), 5000, ReadMode::UntilAnswer);
  EXPECT_EQ(c.end, CaptureEnd::Finished);  // read to its end, so the writer could finish
  EXPECT_GE(c.output.size(), kAnswerLimit);
  EXPECT_LE(c.output.size(), kAnswerLimit + 1024);
  EXPECT_TRUE(c.output == Pattern(0, c.output.size()));
}

TEST_F(RunCapturedTest, NegativeTimeOutCountsAsZero) {
  const auto start = Clock::now();
  const Captured c = Capture(TestChildCommand("sleep", "20000"), -1, ReadMode::UntilAnswer);
  EXPECT_EQ(c.end, CaptureEnd::TimedOut);
  EXPECT_LT(ElapsedMs(start), 3000);
}

// ---------------------------------------------------------------------------------------------
// Failing system calls

// Lowers this process's descriptor limit so that exactly `spare` more descriptors can be opened,
// for its lifetime. The limit bounds descriptor numbers, and new descriptors take the lowest free
// numbers: the limit is the number of the (spare+1)-th free one.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(int spare) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    int fd = 0;
    for (int free = 0;; ++fd) {
      if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF && free++ == spare) break;
    }
    rlimit low = saved_;
    low.rlim_cur = static_cast<rlim_t>(fd);
    ::setrlimit(RLIMIT_NOFILE, &low);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};

// With no descriptor to spare the pipe cannot be made: the call reports that it started nothing
// and leaves nothing behind; with just the pipe's two, the pid descriptor cannot be had and the
// wait falls back to its bounded loop.
TEST_F(RunCapturedTest, DescriptorsRunningOutAreANotStartedOutcome) {
  struct Case {
    int spare;
    CaptureEnd end;
    const char* output;
  };
  const Case cases[] = {
      {0, CaptureEnd::NotStarted, ""},
      {1, CaptureEnd::NotStarted, ""},
      {2, CaptureEnd::Finished, "abcde"},
  };
  for (const Case& c : cases) {
    const base::Command command = TestChildCommand("write", "5", "out");
    Captured captured;
    {
      const DescriptorLimit limit(c.spare);
      captured = Capture(command, 5000, ReadMode::ToEnd);
    }
    EXPECT_EQ(captured.end, c.end) << c.spare;
    EXPECT_EQ(captured.output, c.output) << c.spare;
  }
  {
    const DescriptorLimit limit(0);
    EXPECT_FALSE(StartProgram(TestChildCommand("exit", "0"), true, kShowNormal));
  }
}

// ---------------------------------------------------------------------------------------------
// Reading bounded once the window is gone

TEST_F(RunCapturedTest, BoundedReadToEndEndsASilentToolAtItsTimeOut) {
  // The bound comes while the call is already waiting (as when the window closes then).
  SetMessagePump(+[] {
    if (++g_pumpCalls == 20) SetReadingBounded(true);
  });
  const auto start = Clock::now();
  const Captured c = Capture(TestChildCommand("hold", "20000", Hex("partial")), 1000, ReadMode::ToEnd);
  SetReadingBounded(false);
  EXPECT_EQ(c.end, CaptureEnd::TimedOut);
  EXPECT_EQ(c.output, "");
  EXPECT_LT(ElapsedMs(start), 6000);

  // A tool that ends normally is read whole as before.
  SetReadingBounded(true);
  EXPECT_EQ(RunCaptured(TestChildCommand("slow", "2", "300"), 5000, ReadMode::ToEnd), "line 0\nline 1\n");
  SetReadingBounded(false);
}

}  // namespace
}  // namespace velmora::process
