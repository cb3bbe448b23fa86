// The zip seam's contract against real files, the same on every platform: an archive listed as
// stored and its entries read, unpacked or only their first bytes read, UTF-8 names of archives,
// entries and files, archives refused with their sentence, entries refused before anything is
// written or stopped where their data runs past what they state, and files that are there already
// never written over.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "ArchiveMaker.h"
#include "FilesContract.h"
#include "base/Zip.h"
#include "tests/support/RowName.h"

namespace velmora::base {

void PrintTo(const ZipEntry& entry, std::ostream* out) {
  *out << "{" << entry.name << ", " << entry.size << " bytes, " << entry.compressedSize << " compressed"
       << (entry.directory ? ", folder}" : "}");
}

namespace contract {
namespace {

using test::RowName;

// Text that deflate makes smaller, as it does a manifest.
std::string Repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

class ZipFiles : public ::testing::Test {
 protected:
  void SetUp() override { BeforeCase(); }
  void TearDown() override { AfterCase(); }

  // The file `name` in the scratch folder, holding `bytes`; its UTF-8 path.
  std::string Saved(const std::string& name, const std::string& bytes) {
    const std::string path = scratch_.File(name);
    WriteWholeFile(path, bytes);
    return path;
  }

  ScratchFolder scratch_{"zip"};
};

TEST_F(ZipFiles, ListsEntriesAsStoredAndReadsEach) {
  const std::vector<Member> members = {
      {"AndroidManifest.xml", Repeated("<manifest package=\"dev.velmora.demo\"/>\n", 100), Method::Deflate},
      {"res/", "", Method::Store},
      {"res/raw/data.bin", std::string("\0\x01\x02\xff stored as is", 17), Method::Store},
      {"lib/arm64-v8a/empty.so", "", Method::Store},
  };
  const std::string bytes = MakeArchive(members);

  for (const bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory ? "in memory" : "from a file");
    Result<ZipArchive> archive = inMemory ? ZipArchive::OpenInMemory(bytes) : ZipArchive::Open(Saved("app.zip", bytes));
    ASSERT_TRUE(archive) << archive.Why();
    const std::vector<ZipEntry>& entries = archive->Entries();
    ASSERT_EQ(entries.size(), members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
      SCOPED_TRACE(members[i].name);
      EXPECT_EQ(entries[i].name, members[i].name);
      EXPECT_EQ(entries[i].size, members[i].data.size());
      EXPECT_EQ(entries[i].directory, members[i].name.ends_with('/'));
      if (members[i].method == Method::Store) {
        EXPECT_EQ(entries[i].compressedSize, entries[i].size);
      } else {
        EXPECT_LT(entries[i].compressedSize, entries[i].size / 4);
      }
      EXPECT_EQ(archive->Find(members[i].name), i);
      // A limit of exactly the entry's size is enough.
      Result<std::string> read = archive->Read(i, members[i].data.size());
      ASSERT_TRUE(read) << read.Why();
      EXPECT_EQ(read.Value(), members[i].data);
    }
    EXPECT_EQ(archive->Find("res"), std::nullopt);
  }
}

TEST_F(ZipFiles, ExtractsEachFileAndRefusesAFolder) {
  const std::vector<Member> members = {
      {"base.apk", Repeated("APK bytes ", 5000), Method::Deflate},
      {"splits/", "", Method::Store},
      {"splits/config.arm64_v8a.apk", "stored split", Method::Store},
  };
  Result<ZipArchive> archive = ZipArchive::Open(Saved("set.apks", MakeArchive(members)));
  ASSERT_TRUE(archive) << archive.Why();

  for (const std::size_t i : {0u, 2u}) {
    const std::string target = scratch_.File("out-" + std::to_string(i));
    Result<void> extracted = archive->Extract(i, target, 1 << 20);
    ASSERT_TRUE(extracted) << extracted.Why();
    EXPECT_EQ(ReadWholeFile(target), members[i].data);
  }
  const std::string folder = scratch_.File("folder-entry");
  EXPECT_EQ(archive->Extract(1, folder, 1 << 20).Why(), "entry splits/: it is a folder, not a file");
  EXPECT_FALSE(std::filesystem::exists(PathOf(folder)));
}

TEST_F(ZipFiles, Utf8NamesOfTheArchiveItsEntriesAndTheUnpackedFile) {
  const std::string entryName = "ドキュメント/Über-日本語.txt";
  const std::string content = "Приложение";
  // Written through the platform's own path type (UTF-16 on Windows), so that a path that reached
  // the file system in another encoding would not find it.
  const std::string archivePath = Saved("Архив-アプリ-é.apks", MakeArchive({{entryName, content, Method::Deflate}}));

  Result<ZipArchive> archive = ZipArchive::Open(archivePath);
  ASSERT_TRUE(archive) << archive.Why();
  ASSERT_EQ(archive->Entries().size(), 1u);
  EXPECT_EQ(archive->Entries()[0].name, entryName);

  const std::string target = scratch_.File("выход-日本.txt");
  Result<void> extracted = archive->Extract(0, target, 1024);
  ASSERT_TRUE(extracted) << extracted.Why();
  std::vector<std::string> names;
  for (const auto& file : std::filesystem::directory_iterator(scratch_.Path())) {
    names.push_back(Utf8Of(file.path().filename()));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Архив-アプリ-é.apks", "выход-日本.txt"}));
  EXPECT_EQ(ReadWholeFile(target), content);
}

TEST_F(ZipFiles, AMissingArchive) {
  EXPECT_EQ(ZipArchive::Open(scratch_.File("missing.apks")).Why(), "there is no such file");
}

// Files that are no archive, or an archive cut short: refused when opened, from a file or from
// memory alike.
struct OpenRow {
  const char* name;
  std::string bytes;
  const char* why;

  friend void PrintTo(const OpenRow& row, std::ostream* out) { *out << row.name; }
};

std::string SmallArchive() {
  return MakeArchive({{"a.txt", Repeated("first entry ", 50), Method::Deflate},
                      {"b.txt", Repeated("second entry ", 50), Method::Deflate}});
}

class RefusedArchive : public ZipFiles, public ::testing::WithParamInterface<OpenRow> {};

TEST_P(RefusedArchive, IsRefusedWithItsSentence) {
  const OpenRow& row = GetParam();
  EXPECT_EQ(ZipArchive::Open(Saved("refused.zip", row.bytes)).Why(), row.why);
  EXPECT_EQ(ZipArchive::OpenInMemory(row.bytes).Why(), row.why);
}

INSTANTIATE_TEST_SUITE_P(
    Zip, RefusedArchive,
    ::testing::Values(OpenRow{"text", "This is a text file, not an archive.\n", "not a zip archive"},
                      OpenRow{"empty file", "", "not a zip archive (the file is empty)"},
                      OpenRow{"cut in half", SmallArchive().substr(0, SmallArchive().size() / 2),
                              "the archive is damaged (truncated)"},
                      OpenRow{"end record cut", SmallArchive().substr(0, SmallArchive().size() - 10),
                              "the archive is damaged (truncated)"},
                      OpenRow{"only the first bytes", SmallArchive().substr(0, 4),
                              "the archive is damaged (truncated)"}),
    RowName<OpenRow>);

// Entries that are refused, read into memory and unpacked alike: over the limit before anything
// is written, or damaged, found while unpacking, whose partial file is then removed.
struct EntryRow {
  const char* name;
  std::string archive;
  std::uint64_t limit;
  const char* why;

  friend void PrintTo(const EntryRow& row, std::ostream* out) { *out << row.name; }
};

constexpr std::size_t kBig = 1 << 20;

class RefusedEntry : public ZipFiles, public ::testing::WithParamInterface<EntryRow> {};

TEST_P(RefusedEntry, IsRefusedAndLeavesNoFile) {
  const EntryRow& row = GetParam();
  Result<ZipArchive> archive = ZipArchive::Open(Saved("entries.zip", row.archive));
  ASSERT_TRUE(archive) << archive.Why();
  EXPECT_EQ(archive->Read(0, row.limit).Why(), row.why);
  const std::string target = scratch_.File("unpacked");
  EXPECT_EQ(archive->Extract(0, target, row.limit).Why(), row.why);
  EXPECT_FALSE(std::filesystem::exists(PathOf(target)));
}

INSTANTIATE_TEST_SUITE_P(
    Zip, RefusedEntry,
    ::testing::Values(
        EntryRow{"over the limit", MakeArchive({{"big.bin", std::string(5000, 'x'), Method::Deflate}}), 4999,
                 "entry big.bin would unpack to more than 4999 bytes"},
        // Stated small, it inflates to a mebibyte: stopped at the stated size, well below the limit.
        EntryRow{"stated size lies",
                 WithFirstSizeStated(MakeArchive({{"bomb.bin", std::string(kBig, '\0'), Method::Deflate}}), 100),
                 2 * kBig, "entry bomb.bin: the archive is damaged (it unpacks to more than the 100 bytes it states)"},
        EntryRow{"stated size too large",
                 WithFirstSizeStated(MakeArchive({{"short.bin", std::string(1000, 'y'), Method::Deflate}}), 2000), kBig,
                 "entry short.bin: the archive is damaged (it unpacks to fewer than the 2000 bytes it states)"},
        EntryRow{"checksum mismatch", WithFirstDataByte(MakeArchive({{"data.txt", "stored text", Method::Store}}), 'S'),
                 kBig, "entry data.txt: the archive is damaged (checksum mismatch)"},
        // A deflate block of the reserved type 3.
        EntryRow{"broken deflate data",
                 WithFirstDataByte(MakeArchive({{"data.txt", Repeated("deflated ", 100), Method::Deflate}}), '\xff'),
                 kBig, "entry data.txt: the archive is damaged (compressed data that cannot be unpacked)"}),
    RowName<EntryRow>);

// A few bytes to tell what an entry holds: never more than asked for nor than it states, whatever
// its data goes on to; an entry that runs out before then is damaged.
TEST_F(ZipFiles, ReadsJustTheStartOfAnEntry) {
  const std::string bytes = MakeArchive({
      {"deflated.apk", Repeated("PK\x03\x04 and on ", 1000), Method::Deflate},
      {"stored.bin", "stored", Method::Store},
      {"empty", "", Method::Store},
  });
  Result<ZipArchive> archive = ZipArchive::Open(Saved("starts.zip", bytes));
  ASSERT_TRUE(archive) << archive.Why();
  EXPECT_EQ(archive->ReadStart(0, 4).Value(), "PK\x03\x04");
  EXPECT_EQ(archive->ReadStart(1, 4).Value(), "stor");
  EXPECT_EQ(archive->ReadStart(1, 100).Value(), "stored");
  EXPECT_EQ(archive->ReadStart(2, 4).Value(), "");
  EXPECT_EQ(archive->ReadStart(3, 4).Why(), "the archive has no entry 3");

  Result<ZipArchive> bomb = ZipArchive::OpenInMemory(
      WithFirstSizeStated(MakeArchive({{"bomb.bin", std::string(kBig, 'b'), Method::Deflate}}), 100));
  ASSERT_TRUE(bomb) << bomb.Why();
  EXPECT_EQ(bomb->ReadStart(0, 4).Value(), "bbbb");
  EXPECT_EQ(bomb->ReadStart(0, 1000).Value(), std::string(100, 'b'));

  Result<ZipArchive> cut = ZipArchive::OpenInMemory(
      WithFirstSizeStated(MakeArchive({{"short.bin", std::string(1000, 'y'), Method::Deflate}}), 2000));
  ASSERT_TRUE(cut) << cut.Why();
  EXPECT_EQ(cut->ReadStart(0, 999).Value(), std::string(999, 'y'));
  EXPECT_EQ(cut->ReadStart(0, 1500).Why(),
            "entry short.bin: the archive is damaged (it unpacks to fewer than the 2000 bytes it states)");
}

// What is at the unpacked file's path already stays as it is.
struct TakenRow {
  const char* name;
  bool folder;

  friend void PrintTo(const TakenRow& row, std::ostream* out) { *out << row.name; }
};

class TakenTarget : public ZipFiles, public ::testing::WithParamInterface<TakenRow> {};

TEST_P(TakenTarget, IsLeftAsItIs) {
  Result<ZipArchive> archive = ZipArchive::Open(Saved("a.zip", MakeArchive({{"a.txt", "new", Method::Deflate}})));
  ASSERT_TRUE(archive) << archive.Why();
  const std::string target = scratch_.File("taken");
  if (GetParam().folder) {
    std::filesystem::create_directory(PathOf(target));
    WriteWholeFile(target + "/inside", "old");
  } else {
    WriteWholeFile(target, "old");
  }
  EXPECT_EQ(archive->Extract(0, target, 1024).Why(),
            "cannot create " + target + ": something by that name is there already");
  EXPECT_EQ(ReadWholeFile(GetParam().folder ? target + "/inside" : target), "old");
}

INSTANTIATE_TEST_SUITE_P(Zip, TakenTarget, ::testing::Values(TakenRow{"a file", false}, TakenRow{"a folder", true}),
                         RowName<TakenRow>);

}  // namespace
}  // namespace contract
}  // namespace velmora::base
