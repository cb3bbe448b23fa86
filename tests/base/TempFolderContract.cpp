// The private temporary folder's contract, the same on every platform: made new below the
// system's folder for temporary files, open to its owner only, and gone with everything in it when
// its owner goes, after a move as well.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "FilesContract.h"
#include "base/NewFile.h"
#include "base/TempFolder.h"

namespace velmora::base::contract {
namespace {

namespace fs = std::filesystem;

class TempFolders : public ::testing::Test {
 protected:
  void SetUp() override { BeforeCase(); }
  void TearDown() override { AfterCase(); }
};

bool Exists(const std::string& path) { return fs::exists(fs::symlink_status(PathOf(path))); }

// The folder without the separator that may end its name ("C:\\Temp\\" on Windows).
fs::path Folder(const fs::path& path) {
  const fs::path normal = path.lexically_normal();
  return normal.has_filename() ? normal : normal.parent_path();
}

// Fills the folder as an unpacked archive would: files, nested folders, a file made with NewFile,
// and a read-only file, which Windows does not remove unless asked to.
void Fill(const TempFolder& folder) {
  WriteWholeFile(folder.File("base.apk"), "apk");
  fs::create_directories(PathOf(folder.File("splits")) / "deeper" / "deepest");
  WriteWholeFile(Utf8Of(PathOf(folder.File("splits")) / "deeper" / "deepest" / "split.apk"), "split");
  Result<NewFile> made = NewFile::Create(folder.File("made.bin"));
  ASSERT_TRUE(made) << made.Why();
  ASSERT_TRUE(made->Write("made"));
  ASSERT_TRUE(made->Finish());
  WriteWholeFile(folder.File("read-only.txt"), "kept?");
  fs::permissions(PathOf(folder.File("read-only.txt")), fs::perms::owner_read);
}

TEST_F(TempFolders, IsNewPrivateAndBelowTheSystemTemporaryFolder) {
  Result<TempFolder> first = TempFolder::Create();
  Result<TempFolder> second = TempFolder::Create();
  ASSERT_TRUE(first) << first.Why();
  ASSERT_TRUE(second) << second.Why();
  EXPECT_NE(first->Path(), second->Path());
  for (const TempFolder* folder : {&first.Value(), &second.Value()}) {
    const fs::path path = PathOf(folder->Path());
    EXPECT_TRUE(fs::is_directory(path)) << folder->Path();
    EXPECT_TRUE(fs::is_empty(path)) << folder->Path();
    EXPECT_EQ(path.parent_path(), Folder(fs::temp_directory_path())) << folder->Path();
    std::string why;
    EXPECT_TRUE(OnlyOwnerMayEnter(folder->Path(), why)) << folder->Path() << ": " << why;
  }
}

TEST_F(TempFolders, GoesWithEverythingInItWhenItsOwnerGoes) {
  std::string path;
  {
    Result<TempFolder> folder = TempFolder::Create();
    ASSERT_TRUE(folder) << folder.Why();
    path = folder->Path();
    Fill(folder.Value());
    ASSERT_TRUE(Exists(folder->File("made.bin")));
  }
  EXPECT_FALSE(Exists(path)) << path;
}

TEST_F(TempFolders, AMovedFolderGoesWithItsLastOwner) {
  Result<TempFolder> created = TempFolder::Create();
  Result<TempFolder> replaced = TempFolder::Create();
  ASSERT_TRUE(created) << created.Why();
  ASSERT_TRUE(replaced) << replaced.Why();
  const std::string path = created->Path();
  const std::string replacedPath = replaced->Path();
  {
    TempFolder moved = std::move(created).Value();
    EXPECT_TRUE(created->Path().empty());
    EXPECT_EQ(moved.Path(), path);
    Fill(moved);
    // Taking over another folder lets that one go.
    TempFolder taker = std::move(replaced).Value();
    taker = std::move(moved);
    EXPECT_FALSE(Exists(replacedPath)) << replacedPath;
    EXPECT_TRUE(Exists(path)) << path;
  }
  EXPECT_FALSE(Exists(path)) << path;
}

}  // namespace
}  // namespace velmora::base::contract
