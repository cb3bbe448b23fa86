#pragma once
// Shared checks of the process tests: the test program's path, this process's open descriptors,
// its children, and a scratch folder.

#include <dirent.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "base/Command.h"

namespace velmora::process::testing {

inline const std::string kTestChild = VELMORA_TESTCHILD;

// The command that runs the test program with `mode` and `args`.
template <typename... Args>
base::Command TestChildCommand(const std::string& mode, const Args&... args) {
  base::Command command{kTestChild, {}};
  command.Add(mode);
  (command.Add(std::string(args)), ...);
  return command;
}

// The number of descriptors this process has open (the directory's own not counted).
inline int OpenDescriptorCount() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count - 1;
}

// True when this process has no child at all, running or ended (no zombie).
inline bool HasNoChildren() {
  int status = 0;
  const pid_t r = ::waitpid(-1, &status, WNOHANG);
  return r < 0 && errno == ECHILD;
}

inline long long ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// A folder of its own under the temporary folder, removed with its contents at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-process-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Checks after each case that no child and no descriptor was left behind.
class NoLeaksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HasNoChildren()) << "a child was left by an earlier case";
    descriptorsBefore_ = OpenDescriptorCount();
    ASSERT_GT(descriptorsBefore_, 0);
  }
  void TearDown() override {
    EXPECT_TRUE(HasNoChildren()) << "a child (zombie or running) was left behind";
    EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore_) << "a descriptor was left open";
  }

 private:
  int descriptorsBefore_ = 0;
};

}  // namespace velmora::process::testing
