// What only the POSIX back end of the process layer has, beside the contract
// (tests/process/CaptureContract.cpp) that every back end passes: the UTF-8 decoding of the
// output, the PATH search, what a child inherits (descriptors, standard input), a pump that waits
// rather than spins, descriptors running out, and StartProgram's and StartWatchedProgram's
// detached programs. After every case no child and no descriptor is left.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CaptureContract.h"
#include "process/Process.h"
#include "process/Runner.h"
#include "tests/support/RowName.h"
#include "tests/support/posix/Leftovers.h"

namespace velmora::process {
namespace {

using contract::Child;
using contract::Hex;
using contract::MillisecondsSince;
using contract::ScratchFolder;
using contract::TestChild;
using contract::WaitForExit;
using contract::WaitForFile;
using Clock = std::chrono::steady_clock;

const std::string R = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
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

// The descriptor numbers in the child's `handles` answer.
std::vector<int> ListedDescriptors(const std::string& answer) {
  std::vector<int> fds;
  for (const std::string& line : Lines(answer)) {
    if (line.rfind("fd ", 0) == 0) fds.push_back(std::stoi(line.substr(3)));
  }
  return fds;
}

class PosixCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(TestChild().empty()) << "VELMORA_TESTCHILD must name the scripted child";
    contract::BeforeCase();
  }
  void TearDown() override {
    SetMessagePump(nullptr);
    contract::AfterCase();
  }
};

TEST_F(PosixCapture, DecodesUtf8AcrossChunks) {
  // 1023 bytes and a two-byte character in one write: the first 1024-byte read ends in its middle.
  const std::string straddling = std::string(1023, 'a') + "\xC3\xA9" + "z";
  EXPECT_EQ(RunCaptured(Child("hex " + Hex(straddling)), 5000, ReadMode::ToEnd), straddling);
  // A character split over two writes 200 ms apart, so over two reads.
  EXPECT_EQ(RunCaptured(Child("hex " + Hex("x\xE2\x82") + " sleep 200 hex " +
                              Hex("\xAC"
                                  "y")),
                        5000, ReadMode::ToEnd),
            "x\xE2\x82\xAC"
            "y");
  // Invalid bytes, and an unfinished character at the end.
  EXPECT_EQ(RunCaptured(Child("hex " +
                              Hex("\xFF"
                                  "A") +
                              " sleep 200 hex " + Hex("ok\xE2\x82")),
                        5000, ReadMode::ToEnd),
            R + "Aok" + R);
}

// Programs that cannot start beside the contract's: a bare name that PATH does not have, or a file
// in the case's scratch folder with these contents and permissions.
struct NotStartedRow {
  const char* name;
  const char* program;
  const char* contents;  // null: no file, the program is looked up on PATH
  mode_t permissions;
  CaptureEnd end = CaptureEnd::NotStarted;
};

void PrintTo(const NotStartedRow& row, std::ostream* out) { *out << row.name; }

class PosixNotStarted : public PosixCapture, public ::testing::WithParamInterface<NotStartedRow> {};

TEST_P(PosixNotStarted, ProgramsGiveNothingAtOnce) {
  const NotStartedRow& row = GetParam();
  ScratchFolder scratch;
  base::Command command{row.program, {}};
  if (row.contents == nullptr) {
    command.Add("--version");
  } else {
    command.program = scratch.File(row.program);
    std::ofstream(command.program) << row.contents;
    ::chmod(command.program.c_str(), row.permissions);
  }
  for (const ReadMode mode : {ReadMode::ToEnd, ReadMode::UntilAnswer}) {
    const auto start = Clock::now();
    const Captured c = Capture(command, 5000, mode);
    EXPECT_EQ(c.end, row.end);
    EXPECT_EQ(c.output, "");
    EXPECT_EQ(c.exitStatus, std::nullopt);
    EXPECT_LT(MillisecondsSince(start), 2500);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, PosixNotStarted,
                         ::testing::Values(NotStartedRow{"not on PATH", "velmora-no-such-program-on-path", nullptr, 0,
                                                         CaptureEnd::Missing},
                                           NotStartedRow{"not executable", "plain file", "#!/bin/sh\necho no\n", 0644},
                                           // Never handed to a shell.
                                           NotStartedRow{"no interpreter line", "no-magic", "echo no\n", 0755}),
                         test::RowName<NotStartedRow>);

TEST_F(PosixCapture, BareProgramNameIsLookedUpOnPath) {
  EXPECT_EQ(RunCaptured({"echo", {{"a  b", false}, {"c", true}}}, 5000, ReadMode::ToEnd), "a  b c\n");
}

TEST_F(PosixCapture, ChildInheritsNoOtherDescriptor) {
  CarelessDescriptors careless;
  ASSERT_EQ(careless.Count(), 5u);
  for (const ReadMode mode : {ReadMode::ToEnd, ReadMode::UntilAnswer}) {
    const std::string answer = RunCaptured(Child("handles"), 5000, mode);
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

std::atomic<int> g_pumpCalls{0};
void CountingPump() { ++g_pumpCalls; }

// POSIX has no window messages to wake the wait: the pump is called every so often while a tool
// is silent, and between chunks, but the wait does not spin.
TEST_F(PosixCapture, PumpIsCalledWhileWaitingWithoutSpinning) {
  SetMessagePump(&CountingPump);
  const auto start = Clock::now();
  const Captured c = Capture(Child("text line0 sleep 400 text line1 sleep 400 text line2"), 5000, ReadMode::ToEnd);
  EXPECT_EQ(c.output, "line0\nline1\nline2\n");
  EXPECT_GE(MillisecondsSince(start), 750);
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

TEST_F(PosixCapture, SilentToolKeepsTheCpuNearIdle) {
  for (const MessagePump pump : {&IdlePump, static_cast<MessagePump>(nullptr)}) {
    SetMessagePump(pump);
    const double before = CpuSecondsUsed();
    EXPECT_EQ(RunCaptured(Child("sleep 2000 hex 78"), 5000, ReadMode::ToEnd), "x");
    EXPECT_LT(CpuSecondsUsed() - before, 0.1);  // under 5% of a core over the 2 s
  }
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
struct SpareRow {
  const char* name;
  int spare;
  CaptureEnd end;
  const char* output;
};

void PrintTo(const SpareRow& row, std::ostream* out) { *out << row.name; }

class DescriptorsRunningOut : public PosixCapture, public ::testing::WithParamInterface<SpareRow> {};

TEST_P(DescriptorsRunningOut, AreANotStartedOutcome) {
  const SpareRow& row = GetParam();
  const base::Command command = Child("write 5");
  Captured captured;
  {
    const DescriptorLimit limit(row.spare);
    captured = Capture(command, 5000, ReadMode::ToEnd);
  }
  EXPECT_EQ(captured.end, row.end);
  EXPECT_EQ(captured.output, row.output);
}

INSTANTIATE_TEST_SUITE_P(Rows, DescriptorsRunningOut,
                         ::testing::Values(SpareRow{"none spare", 0, CaptureEnd::NotStarted, ""},
                                           SpareRow{"one spare", 1, CaptureEnd::NotStarted, ""},
                                           SpareRow{"two spare", 2, CaptureEnd::Finished, "abcde"}),
                         test::RowName<SpareRow>);

TEST_F(PosixCapture, DescriptorsRunningOutFailAStart) {
  const DescriptorLimit limit(0);
  EXPECT_FALSE(StartProgram(Child("exit 0"), true, kShowNormal));
}

// ---------------------------------------------------------------------------------------------
// StartProgram and StartWatchedProgram: the program at the path given, detached (own session,
// streams on /dev/null, no inherited descriptor), never left as our zombie; a watched program's end
// and exit status are seen, owner or not.

using PosixStartProgram = PosixCapture;

TEST_F(PosixStartProgram, ProgramIsNeverOurChild) {
  ScratchFolder scratch;
  const std::string record = scratch.File("record");
  base::Command command = Child("sleep 1000 record");
  command.AddPath(record);
  EXPECT_TRUE(StartProgram(command, false, kShowNormal));
  EXPECT_TRUE(test::HasNoChildren());  // the program is not our child, so never our zombie
  EXPECT_NE(WaitForFile(record, 10000), "(no file)");
}

// 'R', 'S', 'Z' ... as the system shows the process; 0 once it is gone (reaped).
char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::ostringstream all;
  all << in.rdbuf();
  const std::string stat = all.str();
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '\0' : stat[close + 2];
}

// The pid the child wrote to `file`, once it has; -1 when it does not within 10 s.
pid_t PidFrom(const std::string& file) {
  const std::string text = WaitForFile(file, 10000);
  return text == "(no file)" ? -1 : static_cast<pid_t>(std::stol(text));
}

struct DetachedRow {
  const char* name;
  bool watched;  // StartWatchedProgram rather than StartProgram
};

void PrintTo(const DetachedRow& row, std::ostream* out) { *out << row.name; }

class ProgramRunsDetached : public PosixStartProgram, public ::testing::WithParamInterface<DetachedRow> {};

TEST_P(ProgramRunsDetached, InItsOwnSessionWithNothingOfOurs) {
  const bool watched = GetParam().watched;
  ScratchFolder scratch;
  const std::string record = scratch.File("record");
  // Descriptors opened without close-on-exec must not reach it either.
  const int careless1 = ::open("/dev/null", O_RDONLY);
  const int careless2 = ::dup(1);
  const base::Command command{TestChild(), {{"record", false}, {record, true}}};
  if (watched) {
    const std::unique_ptr<WatchedProgram> program = StartWatchedProgram(command, kShowNormal);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(WaitForExit(*program), 0);
  } else {
    EXPECT_TRUE(StartProgram(command, true, kShowNormal));
  }
  ::close(careless1);
  ::close(careless2);

  const std::string text = WaitForFile(record, 0);
  int descriptors = 0;
  for (const std::string& line : Lines(text)) {
    if (line.rfind("sid ", 0) == 0) {
      EXPECT_NE(std::stol(line.substr(4)), static_cast<long>(::getsid(0))) << "same session";
    } else if (line.rfind("pgid ", 0) == 0) {
      EXPECT_NE(std::stol(line.substr(5)), static_cast<long>(::getpgrp())) << "same process group";
    } else if (line.rfind("fd ", 0) == 0) {
      ++descriptors;
      EXPECT_LE(std::stoi(line.substr(3)), 2) << text;
      EXPECT_NE(line.find(" -> /dev/null"), std::string::npos) << text;
    }
  }
  EXPECT_EQ(descriptors, 3) << text;
}

INSTANTIATE_TEST_SUITE_P(StartedOrWatched, ProgramRunsDetached,
                         ::testing::Values(DetachedRow{"started", false}, DetachedRow{"watched", true}),
                         test::RowName<DetachedRow>);

// A signal's end is 128 and the signal's number; the program is reaped once its end is seen.
TEST_F(PosixStartProgram, WatchedProgramEndedByASignal) {
  ScratchFolder scratch;
  const std::string pidFile = scratch.File("pid");
  const std::unique_ptr<WatchedProgram> program =
      StartWatchedProgram(Child("pid " + pidFile + " sleep 30000"), kShowNormal);
  ASSERT_NE(program, nullptr);
  const pid_t pid = PidFrom(pidFile);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(program->ExitStatus(), std::nullopt);
  ::kill(pid, SIGKILL);
  EXPECT_EQ(WaitForExit(*program), 128 + SIGKILL);
  EXPECT_EQ(program->ExitStatus(), 128 + SIGKILL);
  EXPECT_EQ(ProcessState(pid), '\0');  // reaped
}

// The owner gone, the program runs on; when it ends it is reaped without anyone asking.
TEST_F(PosixStartProgram, WatchedProgramOutlivesItsOwnerAndIsReapedWhenItEnds) {
  ScratchFolder scratch;
  const std::string pidFile = scratch.File("pid");
  std::unique_ptr<WatchedProgram> program = StartWatchedProgram(Child("pid " + pidFile + " sleep 400"), kShowNormal);
  ASSERT_NE(program, nullptr);
  const pid_t pid = PidFrom(pidFile);
  ASSERT_GT(pid, 0);
  program.reset();
  const char running = ProcessState(pid);
  EXPECT_TRUE(running == 'S' || running == 'R') << running;
  const auto start = Clock::now();
  while (ProcessState(pid) != '\0' && MillisecondsSince(start) < 10000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ProcessState(pid), '\0') << "left as a zombie";
}

// A folder name that a shell would act on, with the double quotes that Windows forbids in names.
TEST_F(PosixStartProgram, ProgramPathWithQuotesAndShellText) {
  ScratchFolder scratch;
  const std::filesystem::path folder = scratch.Path() / "Android SDK \"$HOME\" `x`;";
  std::filesystem::create_directories(folder);
  const std::filesystem::path program = folder / "avd manager";
  std::filesystem::copy_file(TestChild(), program);
  const std::string record = scratch.File("record");
  EXPECT_TRUE(StartProgram({program.string(), {{"record", false}, {record, true}}}, true, kShowNormal));
  EXPECT_NE(WaitForFile(record, 0), "(no file)");
}

TEST_F(PosixStartProgram, FailedStartIsFalse) {
  ScratchFolder scratch;
  const std::filesystem::path notExecutable = scratch.Path() / "plain";
  std::ofstream(notExecutable) << "#!/bin/sh\n";
  for (const bool wait : {false, true}) {
    EXPECT_FALSE(StartProgram({notExecutable.string(), {}}, wait, kShowNormal));
    EXPECT_FALSE(StartProgram({"echo", {{"no PATH search", false}}}, wait, kShowNormal));  // the path as given
    EXPECT_TRUE(test::HasNoChildren());
  }
  EXPECT_EQ(StartWatchedProgram({notExecutable.string(), {}}, kShowNormal), nullptr);
  EXPECT_EQ(SystemRunner().StartWatchedProgram({"echo", {{"no PATH search", false}}}, kShowNormal), nullptr);
  EXPECT_TRUE(test::HasNoChildren());
}

}  // namespace
}  // namespace velmora::process
