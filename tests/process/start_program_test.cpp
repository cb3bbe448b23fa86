// StartProgram and StartWatchedProgram on POSIX: the program at the path given is started detached
// (own session, streams on /dev/null, no inherited descriptor), is never left as our zombie, and a
// failed start is false (null). A watched program's end and exit status are seen, owner or not.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "process/Process.h"
#include "process/Runner.h"
#include "ProcessTestSupport.h"

namespace velmora::process {
namespace {

using testing::ElapsedMs;
using testing::HasNoChildren;
using testing::kTestChild;
using testing::NoLeaksTest;
using testing::ScratchFolder;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool AppearsWithin(const fs::path& path, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (ReadFile(path) == "started\n") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

template <typename... Args>
base::Command Cmd(const std::string& program, const Args&... args) {
  base::Command command{program, {}};
  (command.Add(std::string(args)), ...);
  return command;
}

using StartProgramTest = NoLeaksTest;

TEST_F(StartProgramTest, StartsTheProgramWithoutWaiting) {
  ScratchFolder scratch;
  const fs::path marker = scratch.Path() / "marker";
  EXPECT_TRUE(StartProgram(Cmd(kTestChild, "touch-after", "3000", marker.string()), false, kShowNormal));
  EXPECT_FALSE(fs::exists(marker));  // it did not wait for the program
  EXPECT_TRUE(HasNoChildren());      // the program is not our child, so never our zombie
  EXPECT_TRUE(AppearsWithin(marker, std::chrono::seconds(10)));
}

TEST_F(StartProgramTest, WaitsForTheProgramsEndWhenAsked) {
  ScratchFolder scratch;
  const fs::path marker = scratch.Path() / "marker";
  const auto start = Clock::now();
  EXPECT_TRUE(StartProgram(Cmd(kTestChild, "touch-after", "300", marker.string()), true, kShowNormal));
  EXPECT_GE(ElapsedMs(start), 290);
  EXPECT_EQ(ReadFile(marker), "started\n");
}

TEST_F(StartProgramTest, ProgramPathWithSpacesLikeTheEmulatorManager) {
  ScratchFolder scratch;
  const fs::path folder = scratch.Path() / "Android SDK \"$HOME\" `x`;";
  fs::create_directories(folder);
  const fs::path program = folder / "avd manager";
  fs::copy_file(kTestChild, program);
  fs::permissions(program, fs::perms::owner_all);
  const fs::path marker = scratch.Path() / "marker";
  for (const bool wait : {true, false}) {
    fs::remove(marker);
    EXPECT_TRUE(StartProgram(Cmd(program.string(), "touch", marker.string()), wait, kShowNormal));
    EXPECT_TRUE(AppearsWithin(marker, std::chrono::seconds(10)));
  }
}

// Waits, bounded, for a watched program's end; its exit status, if it came.
std::optional<int> WaitForExit(WatchedProgram& program) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  std::optional<int> status;
  while (!(status = program.ExitStatus()) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

// The pid the test program wrote to `file`, once it has; -1 when it does not within 10 s.
pid_t PidFrom(const fs::path& file) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    const std::string text = ReadFile(file);
    if (!text.empty()) return static_cast<pid_t>(std::stol(text));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// 'R', 'S', 'Z' ... as the system shows the process; 0 once it is gone (reaped).
char ProcessState(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '\0' : stat[close + 2];
}

class ProgramRunsDetached : public StartProgramTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ProgramRunsDetached, InItsOwnSessionWithNothingOfOurs) {
  const bool watched = GetParam();
  ScratchFolder scratch;
  const fs::path report = scratch.Path() / "report";
  // Descriptors opened without close-on-exec must not reach it either.
  const int careless1 = ::open("/dev/null", O_RDONLY);
  const int careless2 = ::dup(1);
  const base::Command command = Cmd(kTestChild, "report", report.string());
  if (watched) {
    const std::unique_ptr<WatchedProgram> program = StartWatchedProgram(command, kShowNormal);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(WaitForExit(*program), 0);
  } else {
    EXPECT_TRUE(StartProgram(command, true, kShowNormal));
  }
  ::close(careless1);
  ::close(careless2);

  const std::string text = ReadFile(report);
  std::istringstream in(text);
  std::string line;
  int descriptors = 0;
  while (std::getline(in, line)) {
    if (line.rfind("sid ", 0) == 0) {
      EXPECT_NE(std::stol(line.substr(4)), static_cast<long>(::getsid(0))) << "same session";
    } else if (line.rfind("pgid ", 0) == 0) {
      EXPECT_NE(std::stol(line.substr(5)), static_cast<long>(::getpgrp())) << "same process group";
    } else if (line.rfind("fd ", 0) == 0) {
      ++descriptors;
      const int fd = std::stoi(line.substr(3));
      EXPECT_LE(fd, 2) << text;
      EXPECT_NE(line.find(" -> /dev/null"), std::string::npos) << text;
    }
  }
  EXPECT_EQ(descriptors, 3) << text;
}

INSTANTIATE_TEST_SUITE_P(StartedOrWatched, ProgramRunsDetached, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "Watched" : "Started");
                         });

TEST_F(StartProgramTest, WatchedProgramsEndIsSeenWithItsExitStatus) {
  ScratchFolder scratch;
  const fs::path pidFile = scratch.Path() / "pid";
  const std::unique_ptr<WatchedProgram> program =
      StartWatchedProgram(Cmd(kTestChild, "sleep", "30000", pidFile.string()), kShowNormal);
  ASSERT_NE(program, nullptr);
  const pid_t pid = PidFrom(pidFile);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(program->ExitStatus(), std::nullopt);  // it runs, and asking does not wait
  ::kill(pid, SIGKILL);
  EXPECT_EQ(WaitForExit(*program), 128 + SIGKILL);
  EXPECT_EQ(program->ExitStatus(), 128 + SIGKILL);  // asked again, the same answer
  EXPECT_EQ(ProcessState(pid), '\0');               // reaped

  for (const int code : {0, 1, 3, 255}) {
    const std::unique_ptr<WatchedProgram> ending =
        SystemRunner().StartWatchedProgram(Cmd(kTestChild, "exit", std::to_string(code)), kShowNormal);
    ASSERT_NE(ending, nullptr);
    EXPECT_EQ(WaitForExit(*ending), code);
  }
}

// The owner gone, the program runs on; when it ends it is reaped without anyone asking.
TEST_F(StartProgramTest, WatchedProgramOutlivesItsOwnerAndIsReapedWhenItEnds) {
  ScratchFolder scratch;
  const fs::path pidFile = scratch.Path() / "pid";
  std::unique_ptr<WatchedProgram> program =
      StartWatchedProgram(Cmd(kTestChild, "sleep", "400", pidFile.string()), kShowNormal);
  ASSERT_NE(program, nullptr);
  const pid_t pid = PidFrom(pidFile);
  ASSERT_GT(pid, 0);
  program.reset();
  const char running = ProcessState(pid);
  EXPECT_TRUE(running == 'S' || running == 'R') << running;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (ProcessState(pid) != '\0' && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ProcessState(pid), '\0') << "left as a zombie";
}

TEST_F(StartProgramTest, FailedStartIsFalse) {
  ScratchFolder scratch;
  const fs::path notExecutable = scratch.Path() / "plain";
  std::ofstream(notExecutable) << "#!/bin/sh\n";
  const std::string missing = "/nonexistent/velmora/avd manager";
  for (const bool wait : {false, true}) {
    const auto start = Clock::now();
    EXPECT_FALSE(StartProgram(Cmd(missing), wait, kShowNormal));
    EXPECT_FALSE(StartProgram(Cmd(""), wait, kShowNormal));
    EXPECT_FALSE(StartProgram(Cmd(scratch.Path().string()), wait, kShowNormal));  // a folder
    EXPECT_FALSE(StartProgram(Cmd(notExecutable.string()), wait, kShowNormal));
    EXPECT_FALSE(StartProgram(Cmd("echo", "no", "PATH", "search"), wait, kShowNormal));  // the path as given
    EXPECT_FALSE(SystemRunner().StartProgram(Cmd(missing), wait, kShowNormal));
    EXPECT_EQ(StartWatchedProgram(Cmd(missing), kShowNormal), nullptr);
    EXPECT_EQ(StartWatchedProgram(Cmd(""), kShowNormal), nullptr);
    EXPECT_EQ(StartWatchedProgram(Cmd(notExecutable.string()), kShowNormal), nullptr);
    EXPECT_EQ(SystemRunner().StartWatchedProgram(Cmd("echo", "no", "PATH", "search"), kShowNormal), nullptr);
    EXPECT_LT(ElapsedMs(start), 2500);  // a failed start is reported at once, never waited for
    EXPECT_TRUE(HasNoChildren());
  }
}

}  // namespace
}  // namespace velmora::process
