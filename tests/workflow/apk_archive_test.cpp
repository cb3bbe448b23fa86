// Archives of APKs as users hold them, made at test time: what is found in each layout; hostile
// archives, each refused when looked into with the sentence that names the entry at fault; and
// the chosen entries unpacked whole under the names promised, or refused before anything is
// written, or stopped where an entry's data runs past what it states.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/base/ArchiveMaker.h"
#include "tests/support/Files.h"
#include "tests/support/RowName.h"
#include "workflow/ApkArchive.h"

namespace velmora::workflow {
namespace {

using base::contract::MakeArchive;
using base::contract::Member;
using base::contract::Method;
using base::contract::WithFirstSizeStated;
using test::RowName;

// An APK's bytes, told apart by `tag`: a zip archive with a manifest at its root.
std::string ApkBytes(const std::string& tag) {
  return MakeArchive({{"AndroidManifest.xml", "<manifest package=\"" + tag + "\"/>", Method::Deflate}});
}

// The member `name` holding an APK, stored as bundletool stores its APKs.
Member Apk(const std::string& name) { return {name, ApkBytes(name), Method::Store}; }

Member Text(const std::string& name, const std::string& text) { return {name, text, Method::Deflate}; }

// A member that begins as an APK does and holds no central directory of its own, for the archives
// whose first entry's stated size WithFirstSizeStated changes: it finds the first one there is.
Member ApkStart(const std::string& name) { return {name, "PK\x03\x04 and the rest of " + name, Method::Store}; }

// An XAPK's manifest.json of com.example.game with `more` members after its usual ones.
Member XapkJson(const std::string& more, const std::string& package = "com.example.game") {
  return Text("manifest.json", R"({"xapk_version":2,"package_name":")" + package +
                                   R"(","name":"Game","version_code":"7","version_name":"1.0","min_sdk_version":"21")" +
                                   more + "}");
}

const std::string kObbFolder = "Android/obb/com.example.game/";
const std::string kObb = kObbFolder + "main.7.com.example.game.obb";

// An expansions list of one file `file` to go to `installPath`.
std::string OneExpansion(const std::string& file, const std::string& installPath) {
  return R"(,"expansions":[{"file":")" + file + R"(","install_location":"EXTERNAL_STORAGE","install_path":")" +
         installPath + R"("}])";
}

// ---- What is found ----

// A file as found: its entry's name and the file name it is unpacked as.
struct Found {
  std::string name;
  std::string fileName;
  std::string devicePath = {};  // expansions only

  bool operator==(const Found&) const = default;
  friend void PrintTo(const Found& found, std::ostream* out) {
    *out << found.name << " as " << found.fileName << (found.devicePath.empty() ? "" : " to ") << found.devicePath;
  }
};

struct LayoutRow {
  const char* name;
  std::vector<Member> members;
  ArchiveKind kind;
  std::vector<Found> apks = {};
  std::vector<Found> standalones = {};
  std::string package = {};
  std::vector<Found> expansions = {};

  friend void PrintTo(const LayoutRow& row, std::ostream* out) { *out << row.name; }
};

// Each file as found, after checking that its entry is the one of its name.
std::vector<Found> AsFound(const base::ZipArchive& archive, const std::vector<ArchivedFile>& files) {
  std::vector<Found> found;
  for (const ArchivedFile& file : files) {
    EXPECT_EQ(archive.Find(file.name), file.entry) << file.name;
    found.push_back({file.name, file.fileName});
  }
  return found;
}

class ArchiveLayout : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(ArchiveLayout, IsFoundAsItIs) {
  const LayoutRow& row = GetParam();
  base::Result<base::ZipArchive> archive = base::ZipArchive::OpenInMemory(MakeArchive(row.members));
  ASSERT_TRUE(archive) << archive.Why();
  const base::Result<ArchiveContents> contents = LookIntoArchive(archive.Value());
  ASSERT_TRUE(contents) << contents.Why();
  EXPECT_EQ(contents->kind, row.kind);
  EXPECT_EQ(AsFound(archive.Value(), contents->apks), row.apks);
  EXPECT_EQ(AsFound(archive.Value(), contents->standalones), row.standalones);
  EXPECT_EQ(contents->package, row.package);
  std::vector<Found> expansions;
  for (const Expansion& expansion : contents->expansions) {
    Found found = AsFound(archive.Value(), {expansion.file}).front();
    found.devicePath = expansion.devicePath;
    expansions.push_back(found);
  }
  EXPECT_EQ(expansions, row.expansions);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ArchiveLayout,
    ::testing::Values(
        LayoutRow{"an APK",
                  {Text("AndroidManifest.xml", "<manifest/>"), Text("classes.dex", "dex"), Apk("assets/inner.apk")},
                  ArchiveKind::Apk},
        LayoutRow{"an APK with hostile names inside, which are the app's own",
                  {Text("AndroidManifest.xml", "<manifest/>"), Text("../assets/odd", "odd")},
                  ArchiveKind::Apk},
        LayoutRow{"an apks of splits and standalones",
                  {Text("toc.pb", "toc"), Member{"splits/", "", Method::Store}, Apk("splits/base-master.apk"),
                   Apk("splits/base-arm64_v8a.apk"), Apk("splits/base-xxhdpi.apk"), Apk("splits/base-en.apk"),
                   Apk("splits/deeper/not-bundletools.apk"), Apk("standalones/standalone-arm64_v8a_xxhdpi.apk"),
                   Apk("standalones/standalone-armeabi_v7a_hdpi.apk")},
                  ArchiveKind::Apks,
                  {{"splits/base-master.apk", "base-master.apk"},
                   {"splits/base-arm64_v8a.apk", "base-arm64_v8a.apk"},
                   {"splits/base-xxhdpi.apk", "base-xxhdpi.apk"},
                   {"splits/base-en.apk", "base-en.apk"}},
                  {{"standalones/standalone-arm64_v8a_xxhdpi.apk", "standalone-arm64_v8a_xxhdpi.apk"},
                   {"standalones/standalone-armeabi_v7a_hdpi.apk", "standalone-armeabi_v7a_hdpi.apk"}}},
        LayoutRow{"an apks of bundletool's universal mode",
                  {Text("toc.pb", "toc"), Apk("universal.apk")},
                  ArchiveKind::Apks,
                  {},
                  {{"universal.apk", "universal.apk"}}},
        LayoutRow{"an xapk listing its APKs, with an OBB",
                  {XapkJson(R"(,"split_apks":[{"file":"com.example.game.apk","id":"base"},)"
                            R"({"file":"config.arm64_v8a.apk","id":"config.arm64_v8a"}])" +
                            OneExpansion(kObb, kObb)),
                   Text("icon.png", "png"), Apk("config.arm64_v8a.apk"), Apk("com.example.game.apk"),
                   Apk("config.unlisted.apk"), Text(kObb, "obb data")},
                  ArchiveKind::Xapk,
                  {{"com.example.game.apk", "com.example.game.apk"}, {"config.arm64_v8a.apk", "config.arm64_v8a.apk"}},
                  {},
                  "com.example.game",
                  {{kObb, "main.7.com.example.game.obb", "/sdcard/" + kObb}}},
        LayoutRow{"an older xapk without a list, whose APKs are at its root",
                  {XapkJson(""), Apk("com.example.game.apk"), Apk("config.xxhdpi.apk"), Apk("extra/other.apk")},
                  ArchiveKind::Xapk,
                  {{"com.example.game.apk", "com.example.game.apk"}, {"config.xxhdpi.apk", "config.xxhdpi.apk"}},
                  {},
                  "com.example.game"},
        LayoutRow{"an xapk whose OBB goes elsewhere than its entry",
                  {XapkJson(OneExpansion("patch.obb", kObbFolder + "patch.7.com.example.game.obb")),
                   Apk("com.example.game.apk"), Text("patch.obb", "patch")},
                  ArchiveKind::Xapk,
                  {{"com.example.game.apk", "com.example.game.apk"}},
                  {},
                  "com.example.game",
                  {{"patch.obb", "patch.obb", "/sdcard/" + kObbFolder + "patch.7.com.example.game.obb"}}},
        LayoutRow{
            "a zip of APKs",
            {Text("info.json", "{}"), Apk("base.apk"), Apk("split_config.arm64_v8a.apk"), Text("icon.png", "png")},
            ArchiveKind::ZipOfApks,
            {{"base.apk", "base.apk"}, {"split_config.arm64_v8a.apk", "split_config.arm64_v8a.apk"}}},
        // Letter case aside, as Windows compares names; and one that is named as another would be.
        LayoutRow{"a zip of APKs in folders with one base name twice",
                  {Apk("app/base.apk"), Apk("old/BASE.APK"), Apk("0-base.apk")},
                  ArchiveKind::ZipOfApks,
                  {{"app/base.apk", "_0-base.apk"}, {"old/BASE.APK", "1-BASE.APK"}, {"0-base.apk", "0-base.apk"}}},
        LayoutRow{"a zip of APKs whose names Windows would not take",
                  {Apk("a|b?.apk"), Apk("con.apk"), Apk("dir/Lpt1.x.apk"), Apk("<q>\"*.apk")},
                  ArchiveKind::ZipOfApks,
                  {{"a|b?.apk", "a_b_.apk"},
                   {"con.apk", "_con.apk"},
                   {"dir/Lpt1.x.apk", "_Lpt1.x.apk"},
                   {"<q>\"*.apk", "_q___.apk"}}},
        LayoutRow{"an app bundle",
                  {Text("BundleConfig.pb", "config"), Text("base/manifest/AndroidManifest.xml", "manifest"),
                   Text("base/dex/classes.dex", "dex")},
                  ArchiveKind::Aab},
        LayoutRow{"an app bundle without its config",
                  {Text("base/manifest/AndroidManifest.xml", "manifest")},
                  ArchiveKind::Aab}),
    RowName<LayoutRow>);

// ---- Refused ----

struct RefusedRow {
  const char* name;
  std::string archive;
  std::string why;

  friend void PrintTo(const RefusedRow& row, std::ostream* out) { *out << row.name; }
};

class RefusedArchive : public ::testing::TestWithParam<RefusedRow> {};

TEST_P(RefusedArchive, IsRefusedWithItsSentence) {
  base::Result<base::ZipArchive> archive = base::ZipArchive::OpenInMemory(GetParam().archive);
  ASSERT_TRUE(archive) << archive.Why();
  EXPECT_EQ(LookIntoArchive(archive.Value()).Why(), GetParam().why);
}

// A zip of APKs that holds `member` too.
std::string WithApk(const Member& member) { return MakeArchive({Apk("base.apk"), member}); }

// An XAPK with an APK and `more` in its manifest.
std::string Xapk(const std::string& more, const std::string& package = "com.example.game") {
  return MakeArchive({XapkJson(more, package), Apk("com.example.game.apk"), Text("main.obb", "obb")});
}

// `bytes` with every `from` made `to`, which is as long: an archive with a name libzip would not write.
std::string Renamed(std::string bytes, const std::string& from, const std::string& to) {
  for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
    bytes.replace(at, from.size(), to);
  }
  return bytes;
}

const std::string kNotInObb = ", which is not a file directly in Android/obb/com.example.game/.";

INSTANTIATE_TEST_SUITE_P(
    Names, RefusedArchive,
    ::testing::Values(
        RefusedRow{"a name that climbs out", WithApk(Apk("../evil.apk")),
                   R"(The entry "../evil.apk" has a name that climbs out of its folder ("..").)"},
        RefusedRow{"a name that climbs out from below",
                   MakeArchive({Text("toc.pb", ""), Apk("splits/base-master.apk"), Apk("splits/../../evil.apk")}),
                   R"(The entry "splits/../../evil.apk" has a name that climbs out of its folder ("..").)"},
        RefusedRow{"a name that climbs out in an entry not taken", WithApk(Text("META-INF/../../x", "x")),
                   R"(The entry "META-INF/../../x" has a name that climbs out of its folder ("..").)"},
        RefusedRow{"an absolute name", WithApk(Apk("/tmp/evil.apk")),
                   R"(The entry "/tmp/evil.apk" has an absolute path for its name.)"},
        RefusedRow{"a backslash", WithApk(Apk("..\\evil.apk")),
                   R"(The entry "..\evil.apk" has a backslash in its name.)"},
        RefusedRow{"a drive letter", WithApk(Apk("C:/evil.apk")),
                   R"(The entry "C:/evil.apk" has a colon in its name, which Windows takes for a drive or a stream.)"},
        RefusedRow{"a drive-relative name", WithApk(Apk("C:evil.apk")),
                   R"(The entry "C:evil.apk" has a colon in its name, which Windows takes for a drive or a stream.)"},
        RefusedRow{"a line break", WithApk(Apk("evil\n.apk")),
                   R"(The entry "evil\x0A.apk" has a control character in its name.)"},
        RefusedRow{"a delete character", WithApk(Apk("evil\x7f.apk")),
                   R"(The entry "evil\x7F.apk" has a control character in its name.)"},
        RefusedRow{"a C1 control character", WithApk(Apk("evil\xC2\x85.apk")),
                   R"(The entry "evil\u0085.apk" has a control character in its name.)"},
        RefusedRow{"two entries of one name",
                   Renamed(MakeArchive({Apk("base.apk"), Apk("evil.apk")}), "evil.apk", "base.apk"),
                   R"(The archive has two entries named "base.apk".)"}),
    RowName<RefusedRow>);

INSTANTIATE_TEST_SUITE_P(
    Contents, RefusedArchive,
    ::testing::Values(
        RefusedRow{"none of these", MakeArchive({Text("readme.txt", "hello")}),
                   "It is a zip archive, but neither an APK nor an archive of APKs."},
        RefusedRow{"a manifest.json without APKs", MakeArchive({Text("manifest.json", "{}"), Text("a.js", "")}),
                   "It is a zip archive, but neither an APK nor an archive of APKs."},
        RefusedRow{"an apks without APKs", MakeArchive({Text("toc.pb", ""), Text("splits/readme.txt", "")}),
                   "The archive holds no APK."},
        RefusedRow{"an xapk listing no APK", Xapk(R"(,"split_apks":[])"), "The archive holds no APK."},
        RefusedRow{"a text file taken for an APK",
                   MakeArchive({Text("toc.pb", ""), Apk("splits/base-master.apk"),
                                Text("splits/base-en.apk", "not a zip archive")}),
                   R"(The entry "splits/base-en.apk" is not an APK: it does not begin as a zip archive does.)"},
        RefusedRow{"an empty standalone",
                   MakeArchive({Text("toc.pb", ""), Apk("splits/base-master.apk"), Text("standalones/s.apk", "")}),
                   R"(The entry "standalones/s.apk" is not an APK: it does not begin as a zip archive does.)"},
        RefusedRow{"an xapk listing an OBB as an APK", Xapk(R"(,"split_apks":[{"file":"main.obb"}])"),
                   R"(The entry "main.obb" is not an APK: it does not begin as a zip archive does.)"}),
    RowName<RefusedRow>);

INSTANTIATE_TEST_SUITE_P(
    XapkManifests, RefusedArchive,
    ::testing::Values(
        RefusedRow{"an APK that is not there", Xapk(R"(,"split_apks":[{"file":"config.xxhdpi.apk"}])"),
                   R"(The archive's manifest.json lists the APK "config.xxhdpi.apk", which is not a file in the )"
                   R"(archive.)"},
        RefusedRow{"an APK listed by a path that climbs out", Xapk(R"(,"split_apks":[{"file":"../x.apk"}])"),
                   R"(The archive's manifest.json lists the APK "../x.apk", which is not a file in the archive.)"},
        RefusedRow{"an APK listed twice",
                   Xapk(R"(,"split_apks":[{"file":"com.example.game.apk"},{"file":"com.example.game.apk"}])"),
                   R"(The archive's manifest.json lists the APK "com.example.game.apk" twice.)"},
        RefusedRow{"an APK without a file", Xapk(R"(,"split_apks":[{"id":"base"}])"),
                   R"(The archive's manifest.json has an item of "split_apks" without a "file".)"},
        RefusedRow{"a list that is none", Xapk(R"(,"split_apks":{"file":"com.example.game.apk"})"),
                   R"(The archive's manifest.json has a "split_apks" that is not a list.)"},
        RefusedRow{"an OBB that is not there", Xapk(OneExpansion("gone.obb", kObb)),
                   R"(The archive's manifest.json lists the expansion file "gone.obb", which is not a file in the )"
                   R"(archive.)"},
        RefusedRow{"an OBB that climbs out", Xapk(OneExpansion("main.obb", kObbFolder + "../../../data/evil")),
                   R"(The archive's manifest.json puts the expansion file "main.obb" at )"
                   R"("Android/obb/com.example.game/../../../data/evil")" +
                       kNotInObb},
        RefusedRow{
            "an OBB in another app's folder", Xapk(OneExpansion("main.obb", "Android/obb/com.other/m.obb")),
            R"(The archive's manifest.json puts the expansion file "main.obb" at "Android/obb/com.other/m.obb")" +
                kNotInObb},
        RefusedRow{"an OBB in a folder below", Xapk(OneExpansion("main.obb", kObbFolder + "sub/m.obb")),
                   R"(The archive's manifest.json puts the expansion file "main.obb" at )"
                   R"("Android/obb/com.example.game/sub/m.obb")" +
                       kNotInObb},
        RefusedRow{"an OBB whose name a shell would act on", Xapk(OneExpansion("main.obb", kObbFolder + "$(reboot)")),
                   R"(The archive's manifest.json puts the expansion file "main.obb" at )"
                   "\"Android/obb/com.example.game/$(reboot)\"" +
                       kNotInObb},
        RefusedRow{"an OBB at the folder itself", Xapk(OneExpansion("main.obb", kObbFolder)),
                   R"(The archive's manifest.json puts the expansion file "main.obb" at )"
                   R"("Android/obb/com.example.game/")" +
                       kNotInObb},
        RefusedRow{"an OBB without an install path, its entry outside the folder",
                   Xapk(R"(,"expansions":[{"file":"main.obb"}])"),
                   R"(The archive's manifest.json puts the expansion file "main.obb" at "main.obb")" + kNotInObb},
        RefusedRow{"an install path that is no string", Xapk(R"(,"expansions":[{"file":"main.obb","install_path":7}])"),
                   R"(The archive's manifest.json gives the expansion file "main.obb" an "install_path" that is )"
                   R"(not a string.)"},
        RefusedRow{"two OBBs at one path",
                   MakeArchive({XapkJson(R"(,"expansions":[{"file":"a.obb","install_path":")" + kObb +
                                         R"("},{"file":"b.obb","install_path":")" + kObb + R"("}])"),
                                Apk("com.example.game.apk"), Text("a.obb", "a"), Text("b.obb", "b")}),
                   R"(The archive's manifest.json puts two expansion files at ")" + kObb + R"(".)"},
        RefusedRow{"no package", MakeArchive({Text("manifest.json", R"({"xapk_version":2})"), Apk("a.apk")}),
                   R"(The archive's manifest.json names no package ("package_name").)"},
        RefusedRow{"a package that climbs out", Xapk("", "../../data"),
                   R"(The archive's manifest.json names the package "../../data", which is not a valid Android )"
                   R"(package name.)"},
        RefusedRow{"a package with a shell's characters", Xapk("", "com.example;reboot"),
                   R"(The archive's manifest.json names the package "com.example;reboot", which is not a valid )"
                   R"(Android package name.)"},
        RefusedRow{"a package segment starting with a digit", Xapk("", "com.1example"),
                   R"(The archive's manifest.json names the package "com.1example", which is not a valid Android )"
                   R"(package name.)"},
        RefusedRow{"a package of one segment", Xapk("", "game"),
                   R"(The archive's manifest.json names the package "game", which is not a valid Android package )"
                   R"(name.)"},
        RefusedRow{"a manifest with trailing garbage",
                   MakeArchive({Text("manifest.json", R"({"package_name":"com.example.game"} x)"), Apk("a.apk")}),
                   "The archive's manifest.json is not valid JSON at byte 36: there is more after the value."},
        RefusedRow{"a manifest that is a list", MakeArchive({Text("manifest.json", "[]"), Apk("a.apk")}),
                   "The archive's manifest.json is not a JSON object."},
        RefusedRow{"a manifest over a mebibyte",
                   MakeArchive({Text("manifest.json", R"({"package_name":"com.example.game"})" +
                                                          std::string(kMaxManifestJsonBytes, ' ')),
                                Apk("a.apk")}),
                   "The archive's manifest.json is larger than 1048576 bytes."},
        RefusedRow{"a manifest that unpacks to more than it states",
                   WithFirstSizeStated(MakeArchive({Text("manifest.json", R"({"package_name":"com.example.game"})" +
                                                                              std::string(1 << 20, ' ')),
                                                    ApkStart("a.apk")}),
                                       100),
                   "entry manifest.json: the archive is damaged (it unpacks to more than the 100 bytes it states)"}),
    RowName<RefusedRow>);

// ---- Unpacking ----

class Unpacking : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Result<base::TempFolder> folder = base::TempFolder::Create();
    ASSERT_TRUE(folder) << folder.Why();
    folder_.emplace(std::move(folder).Value());
  }

  // The names of the files in the folder, sorted.
  std::vector<std::string> Unpacked() const {
    std::vector<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(test::PathOf(folder_->Path()))) {
      names.push_back(test::Utf8Of(file.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The archive of `members` and what it holds.
  void Open(const std::string& bytes) {
    base::Result<base::ZipArchive> archive = base::ZipArchive::OpenInMemory(bytes);
    ASSERT_TRUE(archive) << archive.Why();
    archive_.emplace(std::move(archive).Value());
    base::Result<ArchiveContents> contents = LookIntoArchive(*archive_);
    ASSERT_TRUE(contents) << contents.Why();
    contents_ = std::move(contents).Value();
  }

  std::optional<base::TempFolder> folder_;
  std::optional<base::ZipArchive> archive_;
  ArchiveContents contents_;
};

// An APK larger than a read's chunk, deflated, to arrive in many.
Member BigApk(const std::string& name) {
  std::string bytes = ApkBytes(name);
  for (int i = 0; bytes.size() < 300 * 1024; ++i) bytes += std::to_string(i * 7919) + " ";
  return {name, bytes, Method::Deflate};
}

TEST_F(Unpacking, GivesEachChosenFileWholeUnderItsName) {
  const std::vector<Member> members = {
      XapkJson(R"(,"split_apks":[{"file":"game/base.apk"},{"file":"config/base.apk"}])" + OneExpansion(kObb, kObb)),
      BigApk("game/base.apk"), Apk("config/base.apk"), Text(kObb, std::string(200 * 1024, 'o'))};
  ASSERT_NO_FATAL_FAILURE(Open(MakeArchive(members)));
  std::vector<ArchivedFile> chosen = contents_.apks;
  chosen.push_back(contents_.expansions.at(0).file);

  base::Result<std::vector<std::string>> paths = UnpackFiles(*archive_, chosen, *folder_);
  ASSERT_TRUE(paths) << paths.Why();
  EXPECT_EQ(paths.Value(), (std::vector<std::string>{folder_->File("1-base.apk"), folder_->File("2-base.apk"),
                                                     folder_->File("main.7.com.example.game.obb")}));
  EXPECT_EQ(test::ReadWholeFile(paths->at(0)), members[1].data);
  EXPECT_EQ(test::ReadWholeFile(paths->at(1)), members[2].data);
  EXPECT_EQ(test::ReadWholeFile(paths->at(2)), members[3].data);
  EXPECT_EQ(Unpacked(), (std::vector<std::string>{"1-base.apk", "2-base.apk", "main.7.com.example.game.obb"}));
}

TEST_F(Unpacking, AnEntryThatUnpacksToMoreThanItStatesStopsIt) {
  // First in the archive, where its size can be made to lie; it begins as an APK does.
  const std::string bomb = "PK\x03\x04" + std::string(1 << 20, '\0');
  ASSERT_NO_FATAL_FAILURE(Open(WithFirstSizeStated(
      MakeArchive({{"splits/bomb.apk", bomb, Method::Deflate}, ApkStart("splits/base-master.apk"), Text("toc.pb", "")}),
      100)));
  ASSERT_EQ(contents_.apks.size(), 2u);
  const std::vector<ArchivedFile> chosen = {contents_.apks[1], contents_.apks[0]};

  EXPECT_EQ(UnpackFiles(*archive_, chosen, *folder_).Why(),
            "entry splits/bomb.apk: the archive is damaged (it unpacks to more than the 100 bytes it states)");
  EXPECT_EQ(Unpacked(), std::vector<std::string>{"base-master.apk"});
}

struct ChoiceRow {
  const char* name;
  std::uint64_t limit;
  // What is made of the two APKs of the contents before they are unpacked.
  void (*change)(std::vector<ArchivedFile>& chosen);
  std::string why;

  friend void PrintTo(const ChoiceRow& row, std::ostream* out) { *out << row.name; }
};

class RefusedChoice : public Unpacking, public ::testing::WithParamInterface<ChoiceRow> {};

TEST_P(RefusedChoice, IsRefusedBeforeAnythingIsWritten) {
  ASSERT_NO_FATAL_FAILURE(Open(MakeArchive(
      {{"a.apk", ApkBytes("a") + std::string(1000, 'a'), Method::Deflate}, BigApk("b.apk"), Apk("c.apk")})));
  std::vector<ArchivedFile> chosen = contents_.apks;
  GetParam().change(chosen);
  EXPECT_EQ(UnpackFiles(*archive_, chosen, *folder_, GetParam().limit).Why(), GetParam().why);
  EXPECT_EQ(Unpacked(), std::vector<std::string>{});
}

std::uint64_t SizeOf(const std::string& bytes) { return bytes.size(); }

// The first two APKs' sizes together: enough for them and not for the third.
const std::uint64_t kTwo = SizeOf(ApkBytes("a") + std::string(1000, 'a')) + SizeOf(BigApk("b.apk").data);

INSTANTIATE_TEST_SUITE_P(
    Choices, RefusedChoice,
    ::testing::Values(
        ChoiceRow{"more than the limit", kTwo, [](std::vector<ArchivedFile>&) {},
                  "Unpacking the entry \"c.apk\" would bring what is unpacked from the archive to more than " +
                      std::to_string(kTwo) + " bytes."},
        ChoiceRow{"the first alone over the limit", 100, [](std::vector<ArchivedFile>&) {},
                  "Unpacking the entry \"a.apk\" would bring what is unpacked from the archive to more than 100 "
                  "bytes."},
        ChoiceRow{"an entry of another archive", kMaxUnpackedBytes,
                  [](std::vector<ArchivedFile>& chosen) { chosen[1].entry = 7; },
                  R"(The entry "b.apk" is not in this archive.)"},
        ChoiceRow{"an entry by another's name", kMaxUnpackedBytes,
                  [](std::vector<ArchivedFile>& chosen) { chosen[1].name = "a.apk"; },
                  R"(The entry "a.apk" is not in this archive.)"},
        ChoiceRow{"a file name that climbs out", kMaxUnpackedBytes,
                  [](std::vector<ArchivedFile>& chosen) { chosen[2].fileName = "../c.apk"; },
                  R"(The entry "c.apk" cannot be unpacked as "../c.apk", which is not a file name of its own.)"},
        ChoiceRow{"a file name given twice", kMaxUnpackedBytes,
                  [](std::vector<ArchivedFile>& chosen) { chosen[2].fileName = "B.apk"; },
                  R"(The entry "c.apk" cannot be unpacked as "B.apk", which is not a file name of its own.)"}),
    RowName<ChoiceRow>);

TEST_F(Unpacking, AsMuchAsTheLimitIsAllowed) {
  ASSERT_NO_FATAL_FAILURE(Open(MakeArchive(
      {{"a.apk", ApkBytes("a") + std::string(1000, 'a'), Method::Deflate}, BigApk("b.apk"), Apk("c.apk")})));
  const std::vector<ArchivedFile> chosen = {contents_.apks[0], contents_.apks[1]};
  base::Result<std::vector<std::string>> paths = UnpackFiles(*archive_, chosen, *folder_, kTwo);
  ASSERT_TRUE(paths) << paths.Why();
  EXPECT_EQ(Unpacked(), (std::vector<std::string>{"a.apk", "b.apk"}));
}

}  // namespace
}  // namespace velmora::workflow
