// StartProgram on POSIX: the program at the path given is started detached (own session, streams
// on /dev/null, no inherited descriptor), is never left as our zombie, and a failed start is false.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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

TEST_F(StartProgramTest, ProgramRunsDetached) {
  ScratchFolder scratch;
  const fs::path report = scratch.Path() / "report";
  // Descriptors opened without close-on-exec must not reach it either.
  const int careless1 = ::open("/dev/null", O_RDONLY);
  const int careless2 = ::dup(1);
  EXPECT_TRUE(StartProgram(Cmd(kTestChild, "report", report.string()), true, kShowNormal));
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
    EXPECT_LT(ElapsedMs(start), 2500);  // a failed start is reported at once, never waited for
    EXPECT_TRUE(HasNoChildren());
  }
}

}  // namespace
}  // namespace velmora::process
