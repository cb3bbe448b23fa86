// What only POSIX has, beside the contract (tests/base/FilesContract.h) that every platform
// passes: symbolic links, which a temporary folder's removal never enters (Wine cannot make a
// Windows one to test the same there), and $TMPDIR.

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FilesContract.h"
#include "base/TempFolder.h"

namespace velmora::base::contract {
namespace {

namespace fs = std::filesystem;

class PosixTempFolder : public ::testing::Test {
 protected:
  void SetUp() override { BeforeCase(); }
  void TearDown() override { AfterCase(); }
  ScratchFolder outside_{"outside"};
};

TEST_F(PosixTempFolder, ItsRemovalLeavesWhatALinkInsideNames) {
  WriteWholeFile(outside_.File("keep.txt"), "keep");
  std::string path;
  {
    Result<TempFolder> folder = TempFolder::Create();
    ASSERT_TRUE(folder) << folder.Why();
    path = folder->Path();
    ASSERT_EQ(::symlink(outside_.Text().c_str(), folder->File("folder-link").c_str()), 0);
    ASSERT_EQ(::symlink(outside_.File("keep.txt").c_str(), folder->File("file-link").c_str()), 0);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(PathOf(path))));
  EXPECT_EQ(ReadWholeFile(outside_.File("keep.txt")), "keep");
}

// $TMPDIR names the parent; the environment is put back after.
class TmpdirSet : public PosixTempFolder {
 protected:
  void SetUp() override {
    PosixTempFolder::SetUp();
    const char* old = ::getenv("TMPDIR");
    had_ = old != nullptr;
    if (had_) old_ = old;
  }
  void TearDown() override {
    if (had_) {
      ::setenv("TMPDIR", old_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    PosixTempFolder::TearDown();
  }
  bool had_ = false;
  std::string old_;
};

TEST_F(TmpdirSet, TheFolderIsMadeInIt) {
  ::setenv("TMPDIR", (outside_.Text() + "/").c_str(), 1);
  Result<TempFolder> folder = TempFolder::Create();
  ASSERT_TRUE(folder) << folder.Why();
  EXPECT_EQ(PathOf(folder->Path()).parent_path(), outside_.Path());

  ::setenv("TMPDIR", "", 1);
  Result<TempFolder> fallback = TempFolder::Create();
  ASSERT_TRUE(fallback) << fallback.Why();
  EXPECT_EQ(PathOf(fallback->Path()).parent_path(), fs::path("/tmp"));
}

}  // namespace
}  // namespace velmora::base::contract
