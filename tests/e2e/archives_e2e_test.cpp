// Archives of APKs against the real aapt and adb and simulated devices: bundletool's .apks, an
// .xapk with an expansion file, a plain zip. Each is unpacked into a private temporary folder that
// is gone once the program has ended; a hostile archive is refused before anything is unpacked or
// any device is touched.

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/base/ArchiveMaker.h"
#include "tests/support/RowName.h"
#include "tests/support/qt/ProgramDriver.h"

namespace velmora::e2e {
namespace {

namespace t = velmora::test;
using base::contract::MakeArchive;
using base::contract::Member;
using base::contract::Method;
using t::Device;
using t::DeviceOptions;
using t::DriveProgram;
using t::Milestones;
using t::PickEntry;
using t::ProgramRun;
using t::SimulatedWorld;

const std::string kPackage = "com.example.e2e";
const std::string kComponent = kPackage + "/.MainActivity";
const std::string kObb = "main.7." + kPackage + ".obb";

// The bytes of the base and its splits, each under the name bundletool gives it in splits/.
std::vector<std::pair<std::string, std::string>> BuildSplits(SimulatedWorld& world) {
  t::TestApk base;
  base.package = kPackage;
  base.versionCode = 7;
  base.signer = "release-key";
  std::vector<std::pair<std::string, std::string>> files = {
      {"base-master.apk", t::ReadWholeFile(world.BuildApk("base", base))}};
  for (const char* config : {"arm64_v8a", "x86_64", "xhdpi", "xxhdpi", "en", "fr"}) {
    t::TestSplit split;
    split.package = kPackage;
    split.split = std::string("config.") + config;
    split.versionCode = 7;
    split.signer = "release-key";
    files.emplace_back(std::string("base-") + config + ".apk", t::ReadWholeFile(world.BuildApk(split.split, split)));
  }
  return files;
}

std::string WriteArchive(SimulatedWorld& world, const std::string& name, const std::vector<Member>& members) {
  const std::string path = world.Scratch() + "/" + name;
  t::WriteWholeFile(path, MakeArchive(members));
  return path;
}

std::string Apks(SimulatedWorld& world) {
  std::vector<Member> members = {{"toc.pb", std::string("\x0a\x00", 2)}};
  // APKs stand stored in an .apks, as bundletool writes them.
  for (const auto& [name, bytes] : BuildSplits(world)) members.push_back({"splits/" + name, bytes, Method::Store});
  return WriteArchive(world, "game.apks", members);
}

// TMPDIR pointed at a folder of the test's own while it lives, so that what the program leaves
// there can be seen.
class OwnTemporaryFolder {
 public:
  explicit OwnTemporaryFolder(const SimulatedWorld& world) : path_(world.Scratch() + "/tmp") {
    std::error_code error;
    std::filesystem::create_directories(path_, error);
    if (const char* was = getenv("TMPDIR")) was_ = was;
    setenv("TMPDIR", path_.c_str(), 1);
  }
  ~OwnTemporaryFolder() {
    if (was_.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", was_.c_str(), 1);
    }
  }
  OwnTemporaryFolder(const OwnTemporaryFolder&) = delete;
  OwnTemporaryFolder& operator=(const OwnTemporaryFolder&) = delete;

  // What is in it now.
  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    if (DIR* folder = opendir(path_.c_str())) {
      while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(folder);
    }
    return names;
  }

 private:
  std::string path_;
  std::string was_;
};

using Archives = t::WorldTest;

TEST_F(Archives, AnApksGivesEachDeviceTheSplitsItNeedsAndLeavesNoFiles) {
  SimulatedWorld world;
  Device* phone = world.AddDevice(t::SpecOptions({"arm64-v8a", "armeabi-v7a"}, 420, "en-US"));
  Device* tablet = world.AddDevice(t::SpecOptions({"x86_64", "x86"}, 320, "fr-FR"));
  ASSERT_TRUE(phone != nullptr && tablet != nullptr) << world.AdbDevices();
  const std::string apks = Apks(world);
  const OwnTemporaryFolder temporary(world);

  const ProgramRun run = DriveProgram(world, apks, PickEntry("All devices (2)"));

  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front() << ": " << run.explanations.front();
  EXPECT_TRUE(run.closedByItself);
  EXPECT_EQ(phone->SplitSet(kPackage),
            (std::vector<std::string>{"base", "config.arm64_v8a", "config.en", "config.xxhdpi"}));
  EXPECT_EQ(tablet->SplitSet(kPackage),
            (std::vector<std::string>{"base", "config.fr", "config.x86_64", "config.xhdpi"}));
  const std::vector<std::string> milestones = Milestones(run.log);
  ASSERT_GE(milestones.size(), 2u);
  EXPECT_EQ(milestones[0], "> Unpacking game.apks...");
  EXPECT_EQ(milestones[1], "> Analysing 7 APK files...");
  EXPECT_EQ(milestones.back(), "> Started " + kComponent + " on 2 devices. Closing in 3 s.");
  EXPECT_TRUE(temporary.Left().empty());
}

// A device before Android 5.0 takes no splits: it gets the one standalone APK for its ABI and
// density, while a later device gets the base and its splits.
TEST_F(Archives, ADeviceBeforeAndroid5GetsItsStandaloneApk) {
  SimulatedWorld world;
  DeviceOptions oldOptions = t::SpecOptions({"x86"}, 320, "en-US");
  oldOptions.state.sdk = 19;
  Device* old = world.AddDevice(oldOptions);
  Device* phone = world.AddDevice(t::SpecOptions({"arm64-v8a"}, 420, "en-US"));
  ASSERT_TRUE(old != nullptr && phone != nullptr) << world.AdbDevices();
  std::vector<Member> members = {{"toc.pb", std::string("\x0a\x00", 2)}};
  for (const auto& [name, bytes] : BuildSplits(world)) members.push_back({"splits/" + name, bytes, Method::Store});
  // Each standalone its own version, to tell which one a device got.
  const std::vector<std::pair<std::string, std::int64_t>> standalones = {
      {"standalone-x86_xxhdpi.apk", 71}, {"standalone-x86_xhdpi.apk", 72}, {"standalone-arm64_v8a_xhdpi.apk", 73}};
  for (const auto& [name, versionCode] : standalones) {
    t::TestApk whole;
    whole.package = kPackage;
    whole.versionCode = versionCode;
    whole.signer = "release-key";
    members.push_back({"standalones/" + name, t::ReadWholeFile(world.BuildApk(name, whole)), Method::Store});
  }
  const std::string apks = WriteArchive(world, "game.apks", members);

  const ProgramRun run = DriveProgram(world, apks, PickEntry("All devices (2)"));

  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front() << ": " << run.explanations.front();
  EXPECT_TRUE(run.closedByItself);
  EXPECT_EQ(old->Splits(kPackage), std::vector<std::string>{"base"});
  EXPECT_EQ(old->Packages().at(kPackage).versionCode, 72);
  EXPECT_EQ(phone->SplitSet(kPackage),
            (std::vector<std::string>{"base", "config.arm64_v8a", "config.en", "config.xxhdpi"}));
  EXPECT_NE(std::find(run.log.begin(), run.log.end(),
                      "  Android API level 19 takes no splits: the standalone APK standalone-x86_xhdpi.apk."),
            run.log.end());
}

// bundletool's universal mode: one whole APK for every device, installed as a single APK is.
TEST_F(Archives, AUniversalApksInstallsItsOneApk) {
  SimulatedWorld world;
  Device* device = world.AddDevice();
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  const std::string apks = WriteArchive(
      world, "game.apks",
      {{"toc.pb", std::string("\x0a\x00", 2)}, {"universal.apk", BuildSplits(world).front().second, Method::Store}});

  const ProgramRun run = DriveProgram(world, apks);

  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front() << ": " << run.explanations.front();
  EXPECT_EQ(Milestones(run.log), t::ThenStarted({"> Unpacking game.apks...", "> Analysing APK file...",
                                                 "> Loading list of attached devices...", "> Installing APK file...",
                                                 "> Launching application..."},
                                                kComponent, device->serial));
  EXPECT_EQ(device->Splits(kPackage), std::vector<std::string>{"base"});
}

// An XAPK: its manifest lists the APKs, and its expansion file reaches the package's OBB folder
// after the install and before the launch.
TEST_F(Archives, AnXapksExpansionFileIsCopiedBetweenTheInstallAndTheLaunch) {
  SimulatedWorld world;
  Device* device = world.AddDevice(t::SpecOptions({"x86_64"}, 320, "fr-FR"));
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  std::vector<Member> members = {
      {"manifest.json",
       R"({"xapk_version":2,"package_name":")" + kPackage +
           R"(","version_code":"7","split_apks":[{"file":"com.example.e2e.apk","id":"base"},)"
           R"({"file":"config.x86_64.apk","id":"config.x86_64"},{"file":"config.fr.apk","id":"config.fr"}],)"
           R"("expansions":[{"file":"Android/obb/)" +
           kPackage + "/" + kObb + R"(","install_location":"EXTERNAL_STORAGE","install_path":"Android/obb/)" +
           kPackage + "/" + kObb + R"("}]})"},
      {"icon.png", "\x89PNG"},
      {"Android/obb/" + kPackage + "/" + kObb, std::string(300000, 'o')}};
  for (const auto& [name, bytes] : BuildSplits(world)) {
    if (name == "base-master.apk") members.push_back({"com.example.e2e.apk", bytes});
    if (name == "base-x86_64.apk") members.push_back({"config.x86_64.apk", bytes});
    if (name == "base-fr.apk") members.push_back({"config.fr.apk", bytes});
  }
  const std::string xapk = WriteArchive(world, "game.xapk", members);
  const OwnTemporaryFolder temporary(world);

  const ProgramRun run = DriveProgram(world, xapk);

  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front() << ": " << run.explanations.front();
  EXPECT_TRUE(run.closedByItself);
  EXPECT_EQ(device->SplitSet(kPackage), (std::vector<std::string>{"base", "config.fr", "config.x86_64"}));
  EXPECT_EQ(device->Events("push"),
            (std::vector<std::string>{"push /sdcard/Android/obb/" + kPackage + "/" + kObb + " 300000"}));
  const std::vector<std::string> milestones = Milestones(run.log);
  const auto copied = std::find(milestones.begin(), milestones.end(), "> Copying expansion file " + kObb + "...");
  ASSERT_NE(copied, milestones.end()) << ::testing::PrintToString(milestones);
  EXPECT_EQ(*(copied - 1), "> Installing 3 APK files (base, config.x86_64, config.fr)...");
  EXPECT_EQ(*(copied + 1), "> Launching application...");
  EXPECT_TRUE(temporary.Left().empty());
}

TEST_F(Archives, APlainZipOfApksInstallsAsTheFilesWould) {
  SimulatedWorld world;
  Device* device = world.AddDevice(t::SpecOptions({"arm64-v8a"}, 480, "en-GB"));
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  std::vector<Member> members;
  for (const auto& [name, bytes] : BuildSplits(world)) members.push_back({"app/" + name, bytes});
  const std::string zip = WriteArchive(world, "game.apkm", members);

  const ProgramRun run = DriveProgram(world, zip);

  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front() << ": " << run.explanations.front();
  EXPECT_EQ(device->SplitSet(kPackage),
            (std::vector<std::string>{"base", "config.arm64_v8a", "config.en", "config.xxhdpi"}));
  EXPECT_EQ(device->Events("start").size(), 1u);
}

// Closing the window while the device takes the install: the run stops, and the unpacked files go
// with it.
TEST_F(Archives, ClosingTheWindowDuringTheInstallLeavesNoFiles) {
  SimulatedWorld world;
  DeviceOptions options;
  options.extra = {"--stall-installs"};
  Device* device = world.AddDevice(options);
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  const std::vector<std::pair<std::string, std::string>> splits = BuildSplits(world);
  const std::string zip = WriteArchive(world, "game.zip", {{"game.apk", splits.front().second}});
  const OwnTemporaryFolder temporary(world);

  const ProgramRun run =
      DriveProgram(world, zip, {}, -1, false, {}, [device] { return !device->Events("stall").empty(); });

  EXPECT_TRUE(run.sequenceEnded);
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_TRUE(device->Events("install").empty());
  EXPECT_TRUE(device->Events("start").empty());
  EXPECT_TRUE(temporary.Left().empty());
}

// Archives that must be refused, each with what the user is told after the first line: those whose
// entries are unsafe before anything is unpacked, those that are no one app once aapt has read them.
struct HostileRow {
  const char* name;
  std::vector<Member> (*members)(const std::string& base, const std::string& split);
  std::string explanation;
  bool withLooseApk = false;                     // a loose APK given after the archive
  std::string (*damage)(std::string) = nullptr;  // done to the archive's bytes
  std::string box = "APK file is not supported.";
};

void PrintTo(const HostileRow& row, std::ostream* out) { *out << row.name; }

class HostileArchives : public t::WorldTest, public ::testing::WithParamInterface<HostileRow> {};

TEST_P(HostileArchives, AreRefusedAndLeaveNothingBehind) {
  SimulatedWorld world;
  Device* device = world.AddDevice();
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  const std::vector<std::pair<std::string, std::string>> splits = BuildSplits(world);
  const std::string archive = world.Scratch() + "/game.apks";
  std::string bytes = MakeArchive(GetParam().members(splits[0].second, splits[1].second));
  if (GetParam().damage != nullptr) bytes = GetParam().damage(std::move(bytes));
  t::WriteWholeFile(archive, bytes);
  std::vector<std::string> given = {archive};
  if (GetParam().withLooseApk) given.push_back(world.BuildApk("loose", t::TestApk{}));
  const OwnTemporaryFolder temporary(world);

  const ProgramRun run = DriveProgram(world, given);

  EXPECT_EQ(run.boxes, std::vector<std::string>{GetParam().box});
  ASSERT_EQ(run.explanations.size(), 1u);
  EXPECT_EQ(run.explanations[0], GetParam().explanation);
  EXPECT_FALSE(run.closedByItself);
  EXPECT_TRUE(device->Events("open").empty()) << "adb opened a service on it";
  EXPECT_TRUE(temporary.Left().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HostileArchives,
    ::testing::Values(
        HostileRow{"climbing out",
                   [](const std::string& base, const std::string&) {
                     return std::vector<Member>{{"splits/../../base.apk", base}};
                   },
                   "The entry \"splits/../../base.apk\" has a name that climbs out of its folder (\"..\")."},
        HostileRow{"absolute",
                   [](const std::string& base, const std::string&) {
                     return std::vector<Member>{{"/tmp/base.apk", base}};
                   },
                   "The entry \"/tmp/base.apk\" has an absolute path for its name."},
        HostileRow{"not an APK inside",
                   [](const std::string& base, const std::string&) {
                     return std::vector<Member>{{"splits/base-master.apk", base},
                                                {"splits/base-en.apk", "#!/bin/sh\nrm -rf ~\n"}};
                   },
                   "The entry \"splits/base-en.apk\" is not an APK: it does not begin as a zip archive does."},
        HostileRow{"two bases",
                   [](const std::string& base, const std::string&) {
                     return std::vector<Member>{{"splits/base-master.apk", base}, {"splits/base-2.apk", base}};
                   },
                   "Both \"splits/base-master.apk\" and \"splits/base-2.apk\" are base APKs (neither names a "
                   "split); give one app's base APK with its own splits."},
        HostileRow{"no base",
                   [](const std::string&, const std::string& split) {
                     return std::vector<Member>{{"splits/base-arm64_v8a.apk", split}, {"splits/base-x.apk", split}};
                   },
                   "Each of the 2 files is a split (it names one); the app's base APK, which has none, must be "
                   "given with them."},
        HostileRow{"another package's expansion folder",
                   [](const std::string& base, const std::string&) {
                     return std::vector<Member>{
                         {"manifest.json",
                          R"({"package_name":"com.example.other","expansions":[{"file":"main.obb",)"
                          R"("install_path":"Android/obb/com.example.other/main.7.com.example.other.obb"}]})"},
                         {"base.apk", base},
                         {"main.obb", "obb"}};
                   },
                   "Its manifest.json names the package com.example.other, but its base APK is of " + kPackage + "."},
        HostileRow{"an app bundle",
                   [](const std::string&, const std::string&) {
                     return std::vector<Member>{{"BundleConfig.pb", "\x0a\x00"},
                                                {"base/manifest/AndroidManifest.xml", "\x03\x00"}};
                   },
                   "\"game.apks\" is an app bundle, from which an app store makes the APKs for each device; no "
                   "device installs it as it is. Make a set of APKs from it with bundletool (bundletool build-apks "
                   "--bundle=game.apks --output=app.apks) and open that."},
        HostileRow{"given with another APK",
                   [](const std::string& base, const std::string&) {
                     return std::vector<Member>{{"splits/base-master.apk", base}};
                   },
                   "\"game.apks\" is an archive of APKs, which must be opened alone; or give the APK files of one "
                   "app together.",
                   true},
        // Stated to unpack to 1000 bytes, it unpacks to two million: unpacking stops at the 1001st.
        HostileRow{"a bomb",
                   [](const std::string&, const std::string&) {
                     return std::vector<Member>{{"splits/base-master.apk", "PK\x03\x04" + std::string(2000000, 'z')}};
                   },
                   "Entry splits/base-master.apk: the archive is damaged (it unpacks to more than the 1000 bytes "
                   "it states).",
                   false, [](std::string bytes) { return base::contract::WithFirstSizeStated(std::move(bytes), 1000); },
                   "Failed to unpack \"game.apks\"."},
        // No zip archive to libzip, so aapt judges it, as any file that is not an APK.
        HostileRow{"cut short",
                   [](const std::string& base, const std::string& split) {
                     return std::vector<Member>{{"splits/base-master.apk", base}, {"splits/base-en.apk", split}};
                   },
                   "aapt found no Android manifest in it: it is not an APK, or it is damaged.", false,
                   [](std::string bytes) { return bytes.substr(0, bytes.size() / 2); }}),
    t::RowName<HostileRow>);

}  // namespace
}  // namespace velmora::e2e
