// What only POSIX has, beside the contract (tests/base/FilesContract.h) that every platform
// passes: symbolic links, which an unpacked file never follows and a temporary folder's removal
// never enters (Wine cannot make a Windows one to test the same there), and $TMPDIR.

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <ostream>
#include <string>

#include "ArchiveMaker.h"
#include "FilesContract.h"
#include "base/TempFolder.h"
#include "base/Zip.h"
#include "tests/support/RowName.h"

namespace velmora::base::contract {
namespace {

namespace fs = std::filesystem;
using test::RowName;

// What the link itself holds, read without following it, so a dangling link can be checked as
// well.
std::string LinkTarget(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  // readlink puts no terminating zero after the text, so the string is built from the length it
  // returns. On failure a text takes the path's place, and the comparison in the test then shows
  // that the link is gone.
  return length < 0 ? "(no link)" : std::string(target, static_cast<std::size_t>(length));
}

// A link at the unpacked file's path: refused, the link and what it names left as they are.
struct LinkRow {
  const char* name;
  const char* target;  // in the scratch folder
  // When false, the link dangles, and the test also checks that nothing was created at the place
  // it names.
  bool targetExists;

  friend void PrintTo(const LinkRow& row, std::ostream* out) { *out << row.name; }
};

class LinkAtTarget : public ::testing::TestWithParam<LinkRow> {
 protected:
  // The scratch folder is made before this and removed after TearDown, and the archive is local to
  // the test's body. So the descriptors counted here and in TearDown differ just by what the body
  // left open.
  void SetUp() override { BeforeCase(); }
  void TearDown() override { AfterCase(); }
  ScratchFolder scratch_{"zip-link"};
};

TEST_P(LinkAtTarget, IsNotFollowed) {
  const LinkRow& row = GetParam();
  const std::string archivePath = scratch_.File("a.zip");
  WriteWholeFile(archivePath, MakeArchive({{"a.txt", "from the archive", Method::Deflate}}));
  Result<ZipArchive> archive = ZipArchive::Open(archivePath);
  ASSERT_TRUE(archive) << archive.Why();
  const std::string target = scratch_.File(row.target);
  if (row.targetExists) WriteWholeFile(target, "old");
  const std::string link = scratch_.File("link");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

  EXPECT_EQ(archive->Extract(0, link, 1024).Why(),
            "cannot create " + link + ": something by that name is there already");
  EXPECT_EQ(LinkTarget(link), target);
  // In the dangling row this catches an unpacking that went through the link and made the file at
  // its other end.
  EXPECT_EQ(fs::exists(PathOf(target)), row.targetExists);
  if (row.targetExists) {
    EXPECT_EQ(ReadWholeFile(target), "old");
  }
}

// The dangling row matters because a check that follows links would find nothing there and take
// the path for free.
INSTANTIATE_TEST_SUITE_P(Zip, LinkAtTarget,
                         ::testing::Values(LinkRow{"to a file", "file.txt", true},
                                           LinkRow{"dangling", "nothing-yet.txt", false}),
                         RowName<LinkRow>);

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
    // The inner block ends the folder's life, and with it the folder is removed, while outside_
    // still exists to be looked at. The path is copied out first because it is needed afterwards.
    Result<TempFolder> folder = TempFolder::Create();
    ASSERT_TRUE(folder) << folder.Why();
    path = folder->Path();
    // A removal that went into this link as if it were a real subfolder would delete keep.txt.
    ASSERT_EQ(::symlink(outside_.Text().c_str(), folder->File("folder-link").c_str()), 0);
    ASSERT_EQ(::symlink(outside_.File("keep.txt").c_str(), folder->File("file-link").c_str()), 0);
  }
  // symlink_status looks at the path itself without following a link there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(PathOf(path))));
  EXPECT_EQ(ReadWholeFile(outside_.File("keep.txt")), "keep");
}

// $TMPDIR names the parent; the environment is put back after.
class TmpdirSet : public PosixTempFolder {
 protected:
  void SetUp() override {
    PosixTempFolder::SetUp();
    const char* old = ::getenv("TMPDIR");
    // An unset variable and an empty one are told apart, so that TearDown can put back exactly the
    // state it was in.
    had_ = old != nullptr;
    // The value is copied because the pointer from getenv may no longer hold once the test calls
    // setenv.
    if (had_) old_ = old;
  }
  // GoogleTest calls this even when an ASSERT ended the test early, so a failure here does not
  // leave later tests with a changed environment.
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
  // The variable ends in a slash here, and the new folder's parent must still be the scratch
  // folder.
  Result<TempFolder> folder = TempFolder::Create();
  ASSERT_TRUE(folder) << folder.Why();
  EXPECT_EQ(PathOf(folder->Path()).parent_path(), outside_.Path());

  ::setenv("TMPDIR", "", 1);
  // An empty variable counts as none, and the folder goes to /tmp.
  Result<TempFolder> fallback = TempFolder::Create();
  ASSERT_TRUE(fallback) << fallback.Why();
  EXPECT_EQ(PathOf(fallback->Path()).parent_path(), fs::path("/tmp"));
}

}  // namespace
}  // namespace velmora::base::contract
