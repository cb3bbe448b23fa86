// The simulator's readers and its file service, without adb: manifest listings as aapt prints
// them, Android's component naming, shell words, signature blocks, sync requests split every way,
// the crash buffer as logcat prints it, the shell's answers while the device boots, the checks of
// an install session's APKs, and the properties of a device's spec.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Device.h"
#include "InstallSet.h"
#include "Logcat.h"
#include "Manifest.h"
#include "Message.h"
#include "Options.h"
#include "Service.h"
#include "Sha256.h"
#include "ShellWords.h"
#include "Signer.h"
#include "Socket.h"
#include "tests/support/Files.h"
#include "tests/support/RowName.h"
#include "tests/support/posix/RunProgram.h"

namespace velmora::devicesim {
namespace {

// `aapt dump xmltree APK AndroidManifest.xml` of an APK built with `aapt package`.
constexpr std::string_view kXmlTree = R"(N: android=http://schemas.android.com/apk/res/android
  E: manifest (line=2)
    A: android:compileSdkVersion(0x01010572)=(type 0x10)0x1d
    A: android:compileSdkVersionCodename(0x01010573)="10.0.0" (Raw: "10.0.0")
    A: package="com.example.sim" (Raw: "com.example.sim")
    A: platformBuildVersionCode=(type 0x10)0x1d (Raw: "29")
    A: platformBuildVersionName="10.0.0" (Raw: "10.0.0")
    E: application (line=3)
      A: android:label(0x01010001)="Sim" (Raw: "Sim")
      E: activity (line=4)
        A: android:name(0x01010003)=".MainActivity" (Raw: ".MainActivity")
        E: intent-filter (line=5)
          E: action (line=6)
            A: android:name(0x01010003)="android.intent.action.MAIN" (Raw: "android.intent.action.MAIN")
          E: category (line=7)
            A: android:name(0x01010003)="android.intent.category.LAUNCHER" (Raw: "android.intent.category.LAUNCHER")
      E: activity (line=10)
        A: android:name(0x01010003)="org.other.Second" (Raw: "org.other.Second")
      E: activity (line=11)
        A: android:name(0x01010003)="Third" (Raw: "Third")
      E: activity-alias (line=12)
        A: android:name(0x01010003)=".Alias" (Raw: ".Alias")
        A: android:targetActivity(0x01010202)=".MainActivity" (Raw: ".MainActivity")
      E: service (line=13)
        A: android:name(0x01010003)=".Svc" (Raw: ".Svc")
)";

// A name with a leading dot or with no dot at all is put under the manifest's package:
// ".MainActivity" and "Third" become com.example.sim.MainActivity and com.example.sim.Third, while
// "org.other.Second" stays as written. An alias counts under its own name, not under its
// targetActivity. The set is compared whole, so listing the service .Svc as well would fail here.
TEST(ManifestTree, ListsActivitiesAndAliasesQualified) {
  PackageInfo info = ReadManifestTree(kXmlTree);
  EXPECT_EQ(info.name, "com.example.sim");
  EXPECT_EQ(info.activities, (std::set<std::string>{"com.example.sim.MainActivity", "org.other.Second",
                                                    "com.example.sim.Third", "com.example.sim.Alias"}));
}

// The same listing is read again with every line end turned into CRLF and must still give four
// activities. Only their number is compared here; the exact names are checked with plain line
// ends.
TEST(ManifestTree, CrlfLinesAndActivitiesOutsideApplication) {
  std::string text;
  for (char c : std::string(kXmlTree)) {
    if (c == '\n') {
      text += "\r";
    }
    text += c;
  }
  EXPECT_EQ(ReadManifestTree(text).activities.size(), 4u);

  // An activity element that is not a child of application declares nothing.
  constexpr std::string_view kStray = R"(  E: manifest (line=2)
    A: package="p.q" (Raw: "p.q")
    E: activity (line=3)
      A: android:name(0x01010003)=".Stray" (Raw: ".Stray")
    E: application (line=4)
)";
  // In this tree the activity has the indentation of application, so it is its sibling and not its
  // child. The depth of an element decides what it belongs to, not whether application has been
  // seen somewhere in the text.
  PackageInfo stray = ReadManifestTree(kStray);
  EXPECT_EQ(stray.name, "p.q");
  EXPECT_TRUE(stray.activities.empty());
  // A failed dump is not an exception or a missing optional but a PackageInfo with an empty name.
  // JudgeInstallSet relies on that: an APK whose package is empty is answered as not being an APK.
  EXPECT_TRUE(ReadManifestTree("ERROR: dump failed because resource AndroidManifest.xml not found\n").name.empty());
}

TEST(ManifestTree, SplitNameAndRequiredSplits) {
  // `aapt dump xmltree` of a split built with `aapt package` from <manifest split="...">.
  constexpr std::string_view kSplit = R"(N: android=http://schemas.android.com/apk/res/android
  E: manifest (line=2)
    A: android:versionCode(0x0101021b)=(type 0x10)0x3
    A: package="com.example.split" (Raw: "com.example.split")
    A: split="config.arm64_v8a" (Raw: "config.arm64_v8a")
    E: application (line=3)
      A: android:hasCode(0x0101000c)=(type 0x12)0x0
)";
  // The split attribute has no android: prefix and no resource number, unlike versionCode beside
  // it, so both ways of writing an attribute must be read. isSplitRequired is absent from this
  // tree, which has to mean false.
  PackageInfo split = ReadManifestTree(kSplit);
  EXPECT_EQ(split.name, "com.example.split");
  EXPECT_EQ(split.split, "config.arm64_v8a");
  EXPECT_EQ(split.versionCode, 3);
  EXPECT_FALSE(split.splitRequired);

  constexpr std::string_view kBase = R"(  E: manifest (line=2)
    A: package="com.example.split" (Raw: "com.example.split")
    E: application (line=3)
      A: android:isSplitRequired(0x01010591)=(type 0x12)0xffffffff
      E: activity (line=3)
        A: split="not the manifest's" (Raw: "not the manifest's")
)";
  // The decoy split attribute belongs to the activity, two levels below the manifest, and comes
  // after isSplitRequired. A reader that took the last split it met, whatever its depth, would
  // turn this base into a split. The boolean 0xffffffff is read as true.
  PackageInfo base = ReadManifestTree(kBase);
  EXPECT_EQ(base.split, "") << "only the manifest's own split attribute names a split";
  EXPECT_TRUE(base.splitRequired);
}

// aapt prints integers and booleans typed and in hex; a preview SDK as its codename.
struct VersionRow {
  const char* name;
  // The listing is an owned string and not a view, because most rows join it from a shared
  // beginning and their own lines.
  std::string tree;
  std::int64_t versionCode;
  int targetSdk;
  bool testOnly;
};

// GoogleTest finds this function through the argument's type, so it has to be in the row's own
// namespace. Without it a failing test would show the row as raw bytes instead of its name. The
// other row types below have one for the same reason.
void PrintTo(const VersionRow& row, std::ostream* out) { *out << row.name; }

class ManifestTreeVersions : public ::testing::TestWithParam<VersionRow> {};

TEST_P(ManifestTreeVersions, AsAndroidReadsThem) {
  const VersionRow& row = GetParam();
  PackageInfo info = ReadManifestTree(row.tree);
  // The package is the same in every row and so is not a member of the row; a new row has to keep
  // com.example.sim.
  EXPECT_EQ(info.name, "com.example.sim");
  EXPECT_EQ(info.versionCode, row.versionCode);
  EXPECT_EQ(info.targetSdk, row.targetSdk);
  EXPECT_EQ(info.testOnly, row.testOnly);
}

// Rows append children to this text, so what they add must start at four spaces to be a child of
// the manifest and at two for a sibling. Its version code 0x23 is the 35 that the rows expect.
const std::string kVersionedManifest = R"(  E: manifest (line=2)
    A: android:versionCode(0x0101021b)=(type 0x10)0x23
    A: android:versionName(0x0101021c)="1.5" (Raw: "1.5")
    A: package="com.example.sim" (Raw: "com.example.sim")
)";

// The target SDK is taken from the first source that is there: 0x12 gives 18 although the minimum
// is 0x10, or 16; with only a minimum of 0x15 the target is 21; with neither it is 1. A codename
// has no number and is read as 10000, above the numbered levels used here. A version code that is
// not given is 0.
INSTANTIATE_TEST_SUITE_P(Rows, ManifestTreeVersions,
                         ::testing::ValuesIn(std::vector<VersionRow>{
                             {"all given", kVersionedManifest + R"(    E: uses-sdk (line=3)
      A: android:minSdkVersion(0x0101020c)=(type 0x10)0x10
      A: android:targetSdkVersion(0x01010270)=(type 0x10)0x12
    E: application (line=4)
      A: android:testOnly(0x01010272)=(type 0x12)0xffffffff
)",
                              35, 18, true},
                             {"target from min", kVersionedManifest + R"(    E: uses-sdk (line=3)
      A: android:minSdkVersion(0x0101020c)=(type 0x10)0x15
    E: application (line=4)
      A: android:testOnly(0x01010272)=(type 0x12)0x0
)",
                              35, 21, false},
                             {"preview target", kVersionedManifest + R"(    E: uses-sdk (line=3)
      A: android:targetSdkVersion(0x01010270)="UpsideDownCake" (Raw: "UpsideDownCake")
)",
                              35, 10000, false},
                             // Only the manifest's own attributes count, not those of its children.
                             {"elsewhere", R"(  E: manifest (line=2)
    A: package="com.example.sim" (Raw: "com.example.sim")
    E: application (line=3)
      A: android:versionCode(0x0101021b)=(type 0x10)0x7
      E: uses-sdk (line=4)
        A: android:targetSdkVersion(0x01010270)=(type 0x10)0x22
      E: activity (line=5)
        A: android:testOnly(0x01010272)=(type 0x12)0xffffffff
)",
                              0, 1, false},
                             {"none", std::string(kXmlTree), 0, 1, false},
                         }),
                         test::RowName<VersionRow>);

TEST(SignatureBlock, FindsTheFirstCertificateAndRefusesTheMalformed) {
  using namespace std::string_literals;
  // The smallest stand-alone element that can serve as a certificate: a SEQUENCE of length 3
  // holding the INTEGER 7, five bytes in all. FirstCertificate must return it with its two header
  // bytes, not just the contents.
  const std::string certificate = "\x30\x03\x02\x01\x07"s;
  // ContentInfo { signedData OID, [0] { SignedData { version, digests, content, [0] { cert, cert } } } }
  auto block = [&](const std::string& oid, const std::string& certificates) {
    // These literals need the s suffix: "\x31\x00" and "\x30\x00" contain a zero byte, and as
    // plain C strings they would end there and lose the length. The parts are the version 1, an
    // empty set of digests and an empty content, followed by the certificates.
    std::string signedData = "\x02\x01\x01"s + "\x31\x00"s + "\x30\x00"s + certificates;
    // Each level is wrapped from the inside out, because a header needs the finished length of
    // what it encloses. One byte holds a short-form length only up to 127. With two certificates
    // the sizes are 3 + 2 + 2 + 12 = 19 here, then 21 for the wrapped SEQUENCE and 23 for the
    // content, so there is room.
    signedData = "\x30"s + static_cast<char>(signedData.size()) + signedData;
    std::string content = "\xA0"s + static_cast<char>(signedData.size()) + signedData;
    std::string info = "\x06"s + static_cast<char>(oid.size()) + oid + content;
    return "\x30\x81"s + static_cast<char>(info.size()) + info;  // a long-form length, too
  };
  const std::string signedDataOid = "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02"s;
  // The length 0x0A covers two certificates of five bytes. The second holds 8 instead of 7, so
  // that returning the wrong one, or both together, would be noticed.
  const std::string twoCertificates = "\xA0\x0A"s + certificate + "\x30\x03\x02\x01\x08"s;

  const std::string whole = block(signedDataOid, twoCertificates);
  // The block is kept in a named string because the result points into it. The refusals below can
  // pass temporaries, since only the presence of a result is looked at before they are gone.
  std::optional<std::string_view> first = FirstCertificate(whole);  // a view into `whole`
  ASSERT_TRUE(first);
  EXPECT_EQ(std::string(*first), certificate);

  EXPECT_FALSE(FirstCertificate(""));
  // The outer header still announces 34 bytes but only 33 follow. A length that runs past the end
  // of the input has to be refused before the bytes behind it are read.
  EXPECT_FALSE(FirstCertificate(whole.substr(0, whole.size() - 1))) << "truncated";
  EXPECT_FALSE(FirstCertificate(block("\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01"s, twoCertificates))) << "data, not signed";
  EXPECT_FALSE(FirstCertificate(block(signedDataOid, ""))) << "no certificates";
  // Dropping three bytes removes the tag, the 0x81 and the length. In their place come a tag with
  // the length byte 0x80, which means that the end is marked by two zero bytes. DER does not allow
  // this form, and the reader takes it for malformed.
  EXPECT_FALSE(FirstCertificate("\x30\x80"s + whole.substr(3) + "\x00\x00"s)) << "indefinite length (BER)";
}

struct ComponentRow {
  const char* name;
  std::string_view given;
  std::string_view package;
  std::string_view className;
  std::string_view shortForm;
};

void PrintTo(const ComponentRow& row, std::ostream* out) { *out << row.name; }

class Components : public ::testing::TestWithParam<ComponentRow> {};

// Reading and printing are checked as a pair. ParseComponent expands the class to its full name,
// and ShortComponent shortens it again where it can, so the short form may differ from the text
// that was given.
TEST_P(Components, NamingAsAmReadsAndPrintsIt) {
  const ComponentRow& row = GetParam();
  std::optional<Component> component = ParseComponent(row.given);
  ASSERT_TRUE(component);
  EXPECT_EQ(component->package, row.package);
  EXPECT_EQ(component->className, row.className);
  EXPECT_EQ(ShortComponent(*component), row.shortForm);
}

// The class is shortened only where the package is followed by a dot. With package com.example,
// com.example.sim.X becomes .sim.X. With package com.ex, com.example.X begins with the same
// letters, but what follows is "ample.X", so it stays whole.
INSTANTIATE_TEST_SUITE_P(
    Rows, Components,
    ::testing::ValuesIn(std::vector<ComponentRow>{
        {"relative class", "com.example.sim/.MainActivity", "com.example.sim", "com.example.sim.MainActivity",
         "com.example.sim/.MainActivity"},
        {"class in the package", "com.example.sim/com.example.sim.MainActivity", "com.example.sim",
         "com.example.sim.MainActivity", "com.example.sim/.MainActivity"},
        {"class in another package", "com.example.sim/org.other.Second", "com.example.sim", "org.other.Second",
         "com.example.sim/org.other.Second"},
        {"bare class", "com.example.sim/Third", "com.example.sim", "Third", "com.example.sim/Third"},
        {"package a prefix of the class's", "com.example/com.example.sim.X", "com.example", "com.example.sim.X",
         "com.example/.sim.X"},
        {"class beyond the package", "com.ex/com.example.X", "com.ex", "com.example.X", "com.ex/com.example.X"},
    }),
    test::RowName<ComponentRow>);

struct BadComponentRow {
  const char* name;
  std::string_view given;
};

void PrintTo(const BadComponentRow& row, std::ostream* out) { *out << row.name; }

class BadComponents : public ::testing::TestWithParam<BadComponentRow> {};

// A refusal is an empty optional. Both sides of the slash have to be there, so a lone package name
// is not taken as a component with a default class.
TEST_P(BadComponents, AreRefused) { EXPECT_FALSE(ParseComponent(GetParam().given)); }

INSTANTIATE_TEST_SUITE_P(Rows, BadComponents,
                         ::testing::Values(BadComponentRow{"no slash", "com.example.sim"},
                                           BadComponentRow{"no package", "/.Main"},
                                           BadComponentRow{"no class", "com.example.sim/"},
                                           BadComponentRow{"empty", ""}),
                         test::RowName<BadComponentRow>);

// A bare name is treated differently here than on am's command line: in a manifest "Main" means
// p.q.Main, while ParseComponent leaves the "Third" of com.example.sim/Third unqualified. The two
// functions therefore cannot stand in for each other.
TEST(ManifestClasses, AreQualifiedByThePackage) {
  EXPECT_EQ(QualifyManifestClass("p.q", "Main"), "p.q.Main");
  EXPECT_EQ(QualifyManifestClass("p.q", ".ui.Main"), "p.q.ui.Main");
  EXPECT_EQ(QualifyManifestClass("p.q", "a.b.Main"), "a.b.Main");
}

struct ShellWordsRow {
  const char* name;
  std::string_view line;
  std::vector<std::string> words;
};

void PrintTo(const ShellWordsRow& row, std::ostream* out) { *out << row.name; }

class ShellWords : public ::testing::TestWithParam<ShellWordsRow> {};

// Only the division into words and the removal of quotes and escapes are done here. Redirections
// are not carried out, which leaves it to the commands to deal with a word such as </dev/null.
TEST_P(ShellWords, SplitLikeTheDeviceShell) { EXPECT_EQ(SplitShellWords(GetParam().line), GetParam().words); }

// A pair of quotes with nothing between them still makes a word, so '' gives an empty string
// instead of vanishing. Quoted and bare pieces without a blank between them are one word: 'a', "b"
// and c give abc. An empty line has no words at all, not one empty word.
INSTANTIATE_TEST_SUITE_P(
    Rows, ShellWords,
    ::testing::ValuesIn(std::vector<ShellWordsRow>{
        {"quoted words",
         "pm 'install' '-r' '/data/local/tmp/a b.apk'",
         {"pm", "install", "-r", "/data/local/tmp/a b.apk"}},
        {"a redirection stays a word",
         "rm '/data/local/tmp/x.apk' </dev/null",
         {"rm", "/data/local/tmp/x.apk", "</dev/null"}},
        {"blanks and double quotes", "  am start  -n \"p/.A B\"\t", {"am", "start", "-n", "p/.A B"}},
        {"escaped quote and an empty word", "echo it\\'s '' x", {"echo", "it's", "", "x"}},
        {"quotes joined into one word", "echo 'a'\"b\"c", {"echo", "abc"}},
        {"empty line", "", {}},
    }),
    test::RowName<ShellWordsRow>);

TEST(InstallCommands, RecognisesEveryFormAdbSends) {
  using Words = std::vector<std::string>;
  // The request and the size in it are both optional, so the assertion tests both before either is
  // read. A size means that the APK follows on the stream; without one the APK is a file on the
  // device.
  std::optional<InstallRequest> streamed = ReadInstallCommand(Words{"cmd", "package", "install", "-r", "-S", "843"});
  ASSERT_TRUE(streamed && streamed->streamSize);
  EXPECT_EQ(*streamed->streamSize, 843u);

  std::optional<InstallRequest> abb = ReadInstallCommand(Words{"package", "install", "-r", "-S", "10000949"});
  ASSERT_TRUE(abb && abb->streamSize);
  EXPECT_EQ(*abb->streamSize, 10000949u);

  // The option -i takes a value. If com.installer were not skipped along with it, it would be
  // taken for the path of the APK.
  std::optional<InstallRequest> pushed =
      ReadInstallCommand(Words{"pm", "install", "-r", "-i", "com.installer", "/data/local/tmp/a.apk"});
  ASSERT_TRUE(pushed);
  EXPECT_FALSE(pushed->streamSize);
  EXPECT_EQ(pushed->path, "/data/local/tmp/a.apk");

  EXPECT_FALSE(ReadInstallCommand(Words{"pm", "list", "packages"}));
  // A size that is not wholly digits refuses the whole command. Reading "12x" as 12 would make the
  // service stop after twelve bytes and treat the rest as surplus.
  EXPECT_FALSE(ReadInstallCommand(Words{"cmd", "package", "install", "-S", "12x"}));
}

TEST(InstallCommands, SessionWritesInTheFormsAdbSends) {
  using Words = std::vector<std::string>;
  // adb install-multiple's words, through pm, cmd package and abb's package.
  for (const Words& words : {Words{"pm", "install-write", "-S", "560", "7", "base.apk", "-"},
                             Words{"cmd", "package", "install-write", "-S", "560", "7", "base.apk", "-"},
                             Words{"package", "install-write", "-S", "560", "7", "base.apk", "-"}}) {
    // The three ways of addressing the package service differ only in their first words and must
    // give the same result. An empty path together with a size tells the caller to take the APK
    // from the stream.
    std::optional<SessionWrite> write = ReadSessionWrite(words);
    ASSERT_TRUE(write) << words[0];
    EXPECT_EQ(write->streamSize, 560u);
    EXPECT_EQ(write->session, 7);
    EXPECT_EQ(write->name, "base.apk");
    EXPECT_EQ(write->path, "") << "\"-\" is standard input";
  }
  // Without -S the words after install-write are the session, the name and the path. The missing
  // size is what tells this form from a streamed write.
  std::optional<SessionWrite> fromFile =
      ReadSessionWrite(Words{"pm", "install-write", "7", "split.apk", "/data/local/tmp/s.apk"});
  ASSERT_TRUE(fromFile);
  EXPECT_FALSE(fromFile->streamSize);
  EXPECT_EQ(fromFile->path, "/data/local/tmp/s.apk");

  EXPECT_FALSE(ReadSessionWrite(Words{"pm", "install-write", "-S", "5x", "7", "a.apk", "-"}));
  // Session 0 is refused although it is a number: sessions are numbered from 1. The cases around
  // it are a size with a letter in it, a write without a name and source, and one with a word too
  // many.
  EXPECT_FALSE(ReadSessionWrite(Words{"pm", "install-write", "-S", "5", "0", "a.apk", "-"}));
  EXPECT_FALSE(ReadSessionWrite(Words{"pm", "install-write", "-S", "5", "7"}));
  EXPECT_FALSE(ReadSessionWrite(Words{"pm", "install-write", "7", "a.apk", "-", "more"}));
  // A session's creation carries a size too, but no APK follows it.
  EXPECT_FALSE(ReadInstallCommand(Words{"cmd", "package", "install-create", "-S", "1647", "-r"}));
}

// The APKs staged in a session, as (name written, package, version code, split, signer), and
// Android's answer at commit: its failure, or the splits of a whole set.
struct StagedRow {
  // The defaults describe an APK that fits the others of its set. A row then changes just the
  // field it is about, so that a failure has one possible cause.
  std::string name;
  std::string package = "com.example.split";
  std::int64_t versionCode = 3;
  std::string split;
  std::string signer = "alice";
  bool splitRequired = false;
};

struct SetRow {
  const char* name;
  std::vector<StagedRow> apks;
  bool requireSignatures;
  // An empty failure stands for success. The splits are compared only then, which is why the
  // failing rows can leave them empty.
  std::string failure;
  std::set<std::string> splits;
};

void PrintTo(const SetRow& row, std::ostream* out) { *out << row.name; }

class InstallSets : public ::testing::TestWithParam<SetRow> {};

TEST_P(InstallSets, AreJudgedAsAndroidJudgesThem) {
  const SetRow& row = GetParam();
  std::vector<StagedApk> apks;
  // Only the fields that the judgement depends on are filled in; no APK is opened. The folder
  // vmdl4.tmp is fixed here because the failures expected below quote the path.
  for (const StagedRow& staged : row.apks) {
    PackageInfo info;
    info.name = staged.package;
    info.versionCode = staged.versionCode;
    info.split = staged.split;
    info.splitRequired = staged.splitRequired;
    apks.push_back(StagedApk{"/data/app/vmdl4.tmp/" + staged.name, info, staged.signer});
  }
  const SetVerdict verdict = JudgeInstallSet(apks, row.requireSignatures);
  EXPECT_EQ(verdict.failure, row.failure);
  if (row.failure.empty()) {
    EXPECT_EQ(verdict.splits, row.splits);
    // The base is given as an index into the vector that was passed in. It is read only after a
    // success, since a failed set may have no base, and the vector may even be empty.
    EXPECT_EQ(apks[verdict.base].info.split, "");
  }
}

// An APK of the set's package, version 3, signed by alice.
StagedRow Staged(std::string name, std::string split = "") {
  StagedRow row;
  row.name = std::move(name);
  row.split = std::move(split);
  return row;
}

// The odd ones out are copies of a good APK with one field changed. Most start from the xxhdpi
// split, so the failures they cause name dpi.apk, the file that does not fit.
std::vector<SetRow> SetRows() {
  const StagedRow base = Staged("base.apk");
  const StagedRow arm = Staged("arm.apk", "config.arm64_v8a");
  const StagedRow xxhdpi = Staged("dpi.apk", "config.xxhdpi");
  StagedRow required = base;
  required.splitRequired = true;
  StagedRow otherPackage = xxhdpi;
  otherPackage.package = "com.example.other";
  StagedRow otherVersion = xxhdpi;
  otherVersion.versionCode = 4;
  StagedRow otherSigner = xxhdpi;
  otherSigner.signer = "bob";
  StagedRow unsignedSplit = xxhdpi;
  unsignedSplit.signer = "unsigned";
  // An empty package is what ReadManifestTree gives for a dump that failed, so this is how an
  // unreadable APK reaches the judgement.
  StagedRow unreadable = xxhdpi;
  unreadable.package = "";
  StagedRow armAgain = arm;
  armAgain.name = "arm-copy.apk";
  // Both bases have an empty split name, so they collide just as two splits of one name do. The
  // failure prints the empty name as null.
  StagedRow secondBase = base;
  secondBase.name = "base2.apk";
  const std::string invalid = "INSTALL_FAILED_INVALID_APK: ";
  // The third member says whether signatures are required. It changes the answer for the same two
  // APKs: an unsigned split beside a base signed by alice is inconsistent when they are not
  // required, but lacks certificates when they are. The missing certificate therefore has to be
  // looked for before the signers are compared.
  return {
      {"base and two splits", {base, arm, xxhdpi}, false, "", {"config.arm64_v8a", "config.xxhdpi"}},
      {"the base written last", {arm, xxhdpi, base}, false, "", {"config.arm64_v8a", "config.xxhdpi"}},
      {"a base alone", {base}, false, "", {}},
      {"a split of another package",
       {base, arm, otherPackage},
       false,
       invalid + "/data/app/vmdl4.tmp/dpi.apk package com.example.other inconsistent with com.example.split",
       {}},
      // The first APK sets the package, version and signer the others must have.
      {"the base unlike the first split",
       {otherPackage, base},
       false,
       invalid + "/data/app/vmdl4.tmp/base.apk package com.example.split inconsistent with com.example.other",
       {}},
      {"a split of another version",
       {base, otherVersion},
       false,
       invalid + "/data/app/vmdl4.tmp/dpi.apk version code 4 inconsistent with 3",
       {}},
      {"a split of another signer",
       {base, otherSigner},
       false,
       invalid + "/data/app/vmdl4.tmp/dpi.apk signatures are inconsistent",
       {}},
      {"an unsigned split of a signed base",
       {base, unsignedSplit},
       false,
       invalid + "/data/app/vmdl4.tmp/dpi.apk signatures are inconsistent",
       {}},
      {"an unsigned split where signatures are required",
       {base, unsignedSplit},
       true,
       "INSTALL_PARSE_FAILED_NO_CERTIFICATES: Failed to collect certificates from /data/app/vmdl4.tmp/dpi.apk: "
       "Attempt to get length of null array",
       {}},
      {"no base", {arm, xxhdpi}, false, invalid + "Full install must include a base package", {}},
      {"the same split twice",
       {base, arm, armAgain},
       false,
       invalid + "Split config.arm64_v8a was defined multiple times",
       {}},
      {"two bases", {base, secondBase}, false, invalid + "Split null was defined multiple times", {}},
      // Duplicates are found before a difference in the same APK.
      {"the same split twice, of another version",
       {base, arm,
        [&] {
          // This copy is wrong in two ways, a split name already used and version 9 instead of 3.
          // The expected text mentions only the duplicate and so fixes the order of the two
          // checks.
          StagedRow again = armAgain;
          again.versionCode = 9;
          return again;
        }()},
       false,
       invalid + "Split config.arm64_v8a was defined multiple times",
       {}},
      {"an APK without a manifest",
       {base, unreadable},
       false,
       "INSTALL_PARSE_FAILED_NOT_APK: Failed to parse /data/app/vmdl4.tmp/dpi.apk: Failed to load asset path",
       {}},
      {"a base that requires splits, alone",
       {required},
       false,
       "INSTALL_FAILED_MISSING_SPLIT: Missing split for com.example.split",
       {}},
      {"a base that requires splits, with one", {required, arm}, false, "", {"config.arm64_v8a"}},
      {"nothing written", {}, false, invalid + "No packages staged", {}},
  };
}

INSTANTIATE_TEST_SUITE_P(Rows, InstallSets, ::testing::ValuesIn(SetRows()), test::RowName<SetRow>);

TEST(Sha256Digest, KnownVectorsInAnySplit) {
  // The text is fed in pieces of the given size, with the last one as short as it comes. An empty
  // text never reaches Update, so its digest comes from finishing a fresh object.
  auto digest = [](std::string_view text, std::size_t piece) {
    Sha256 sha;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      sha.Update(text.substr(at, piece));
    }
    return sha.FinishHex();
  };
  EXPECT_EQ(digest("", 1), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digest("abc", 1), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes are fewer than a 64-byte block, but the padding byte and the 8-byte length
  // bring them to 65. The end of the message therefore spills into a second block, the case that a
  // wrong padding would break.
  const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  for (std::size_t piece : {1u, 7u, 63u, 64u, 65u, 1000u}) {
    EXPECT_EQ(digest(twoBlocks, piece), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1") << piece;
  }
  // A piece of 4099 bytes is 64 blocks and 3 bytes more, so each piece begins 3 bytes further into
  // a block than the one before. This makes the digest carry partial blocks of many lengths from
  // one Update to the next.
  EXPECT_EQ(digest(std::string(1000000, 'a'), 4099),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Collects what a service writes and whether it closed.
class CollectingOutput : public StreamOutput {
 public:
  // The answer is gathered across calls, so tests see the whole stream however the service divides
  // its writes. A write after the close fails the test, but the bytes are still kept for the
  // comparison that follows.
  void Write(std::string_view bytes) override {
    EXPECT_FALSE(closed) << "write after close";
    written.append(bytes);
  }
  void Close() override { closed = true; }

  std::string written;
  bool closed = false;
};

// The four letters are followed by the argument's length in little-endian order and then the
// argument. For "STAT" and "/x" that is STAT, 02 00 00 00 and /x, ten bytes in all.
std::string SyncRequest(std::string_view id, std::string_view argument) {
  std::string request(id);
  AppendLe32(request, static_cast<std::uint32_t>(argument.size()));
  request.append(argument);
  return request;
}

// Here the number is the value itself and not a length of bytes to come: the time in DONE, the
// mode in an answer to STAT, or 0. It builds both requests and expected answers.
std::string SyncWord(std::string_view id, std::uint32_t value) {
  std::string word(id);
  AppendLe32(word, value);
  return word;
}

class ServiceTest : public ::testing::Test {
 protected:
  // Feeds `input` to a fresh service in pieces of `piece` bytes.
  CollectingOutput Feed(Device& device, std::string_view service, std::string_view input, std::size_t piece) {
    CollectingOutput output;
    // Each call opens a new service, while everything the device has stored stays. Tests use this
    // to ask the same device several times and see what an earlier service left behind.
    std::unique_ptr<Service> opened = OpenService(service, device);
    // An ASSERT cannot be used in a function that returns a value. The failure is noted with
    // EXPECT, and the early return below keeps the null service from being used.
    EXPECT_TRUE(opened);
    if (!opened) {
      return output;
    }
    // Start comes before the data, and for empty input it is the only call made. A command that
    // needs no input must therefore write its answer and close from here.
    opened->Start(output);
    // Feeding goes on even after the service has closed its output. Bytes that come too late must
    // be swallowed without another write, or CollectingOutput reports them.
    for (std::size_t at = 0; at < input.size(); at += piece) {
      opened->OnData(input.substr(at, piece), output);
    }
    return output;
  }

  // The folder has to be declared before the text of its path: members are initialised in the
  // order of their declaration, and the text is read from the folder.
  test::ScratchFolder folder_{"devicesim"};
  std::string scratch_ = folder_.Text();
};

TEST_F(ServiceTest, SyncPushFedInEverySplit) {
  // The content is 70004 bytes long. A DATA chunk carries at most 65536, so it goes as one full
  // chunk and one of 4468 bytes.
  const std::string content = std::string(70000, 'x') + "tail";  // more than one DATA chunk
  const std::string path = "/data/local/tmp/app.apk";
  // The mode after the comma is decimal: 33188 is 0100644 in octal, a regular file, and the second
  // STAT must give it back. The first STAT asks for the path before it exists.
  std::string input = SyncRequest("STAT", path) + SyncRequest("SEND", path + ",33188");
  input += SyncRequest("DATA", std::string_view(content).substr(0, 65536));
  input += SyncRequest("DATA", std::string_view(content).substr(65536));
  input += SyncWord("DONE", 1700000000) + SyncRequest("STAT", path) + SyncWord("QUIT", 0);

  // A missing file is answered with zeros for mode, size and time, which makes the word 0 and
  // eight more zero bytes. SEND and its DATA chunks get no answer of their own; the one OKAY comes
  // after DONE.
  std::string expected = SyncWord("STAT", 0) + std::string(8, '\0') + SyncWord("OKAY", 0) + SyncWord("STAT", 0100644);
  AppendLe32(expected, static_cast<std::uint32_t>(content.size()));

  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{8}, std::size_t{4096}, input.size()}) {
    SCOPED_TRACE(piece);
    // A fresh device for each piece size, because the first STAT must find no file. One left over
    // from the round before would change the beginning of the answer.
    Device device(DeviceConfig{});
    CollectingOutput output = Feed(device, "sync:", input, piece);
    // The second STAT's last word is the time of the push, which the device sets itself.
    ASSERT_EQ(output.written.size(), expected.size() + 4);
    EXPECT_EQ(output.written.substr(0, expected.size()), expected);
    EXPECT_TRUE(output.closed);
    EXPECT_EQ(device.ReadFile(path), content);
  }
}

TEST_F(ServiceTest, SyncRefusesWhatItDoesNotKnow) {
  Device device(DeviceConfig{});
  // An unknown id is refused once its letters and length have arrived, and the stream is closed.
  // What should follow cannot be known, so there is no way to find the next request.
  CollectingOutput unknown = Feed(device, "sync:", SyncRequest("XXXX", "/x"), 1);
  EXPECT_EQ(unknown.written.substr(0, 4), "FAIL");
  EXPECT_TRUE(unknown.closed);

  CollectingOutput missing = Feed(device, "sync:", SyncRequest("RECV", "/data/local/tmp/none"), 5);
  EXPECT_EQ(missing.written.substr(0, 4), "FAIL");
}

TEST_F(ServiceTest, StreamedInstallTakesExactlyTheAnnouncedBytes) {
  DeviceConfig config;
  config.apkDir = scratch_;
  config.recordPath = scratch_ + "/record";
  // The result is the same with and without aapt installed. These bytes are no APK, so aapt cannot
  // dump them, and a path that does not exist fails as well; both end in
  // INSTALL_PARSE_FAILED_NOT_APK.
  config.aaptPath = test::InPath("aapt") ? "aapt" : scratch_ + "/no-aapt";
  Device device(config);
  // These are 46 bytes, and they are fed four at a time. The twelfth piece therefore holds the
  // last two bytes of the APK and the first two of EXTRA, so the service has to cut inside a
  // piece.
  const std::string apk = "not really an apk, but every byte must be kept";
  // Bytes past the announced size are not part of the APK.
  CollectingOutput output =
      Feed(device, "exec:cmd package 'install' '-r' -S " + std::to_string(apk.size()), apk + "EXTRA", 4);
  EXPECT_TRUE(output.closed);
  EXPECT_EQ(output.written.rfind("Failure [INSTALL_PARSE_FAILED_NOT_APK: ", 0), 0u) << output.written;
  EXPECT_EQ(output.written.back(), '\n');

  std::vector<std::string> record = test::ReadLines(config.recordPath);
  Sha256 sha;
  // The digest covers the APK alone. Had any of EXTRA been taken in, the size, the digest and the
  // saved file would all differ from what is expected.
  sha.Update(apk);
  const std::string saved = scratch_ + "/1.apk";
  EXPECT_EQ(record, (std::vector<std::string>{"install-options -r", "install-failed - " + std::to_string(apk.size()) +
                                                                        " " + sha.FinishHex() + " " + saved +
                                                                        " INSTALL_PARSE_FAILED_NOT_APK"}));
  EXPECT_EQ(test::ReadWholeFile(saved), apk);
}

// A packet is the id as a number, not as a digit, then the length in little-endian order and the
// data. Exit code 1 is 03, 01 00 00 00, 01. An exit code of 0 has to be passed as a string of one
// zero byte, because a literal "\0" would turn into an empty view.
std::string ShellV2(char id, std::string_view data) {
  std::string packet(1, id);
  AppendLe32(packet, static_cast<std::uint32_t>(data.size()));
  packet.append(data);
  return packet;
}

// shell v2 packets: 1 standard output, 2 standard error, 3 the exit code.
struct ShellRow {
  const char* name;
  std::string service;
  std::string written;
};

void PrintTo(const ShellRow& row, std::ostream* out) { *out << row.name; }

// ServiceTest already derives from GoogleTest's Test, so the parameter comes in through the bare
// interface. Using TestWithParam would add a second Test base.
class ShellCommands : public ServiceTest, public ::testing::WithParamInterface<ShellRow> {};

TEST_P(ShellCommands, AnswerLikeTheDevice) {
  DeviceConfig config;
  config.model = "Model_X";
  Device device(config);
  // No input is given, so the complete answer has to come when the service starts. The comparison
  // is of all bytes, packet headers included.
  CollectingOutput output = Feed(device, GetParam().service, "", 1);
  EXPECT_EQ(output.written, GetParam().written);
  EXPECT_TRUE(output.closed);
}

// Without shell v2 there are no packets: error text is mixed into the output, and the exit code is
// lost, as the two rm rows show. With it, a stream that printed nothing has no packet, so pidof
// sends only its exit code. An unknown command exits with 0x7f, or 127, and a form that is not
// simulated with 0xff, or 255. The word </dev/null must not be reported as one more missing file.
std::vector<ShellRow> ShellRows() {
  return {
      {"the model", "shell:getprop ro.product.model", "Model_X\n"},
      {"the SDK level", "shell:getprop ro.build.version.sdk", "29\n"},
      {"a property not set", "shell:getprop no.such.prop", "\n"},
      {"echo through exec", "exec:echo hello 'big world'", "hello big world\n"},
      {"shell v2 with options", "shell,v2,TERM=xterm,raw:getprop ro.build.version.release",
       ShellV2(1, "10\n") + ShellV2(3, std::string(1, '\0'))},
      {"shell v2, no such command", "shell,v2,raw:frobnicate",
       ShellV2(2, "/system/bin/sh: frobnicate: inaccessible or not found\n") + ShellV2(3, "\x7f")},
      {"removing a missing file", "shell:rm /data/local/tmp/none </dev/null",
       "rm: /data/local/tmp/none: No such file or directory\n"},
      {"removing a missing file with -f", "shell:rm -f /data/local/tmp/none </dev/null", ""},
      {"pidof with nothing running", "shell,v2,raw:pidof com.example.sim", ShellV2(3, "\x01")},
      {"an empty crash buffer", "shell,v2,raw:logcat -b crash -d -v epoch", ShellV2(3, std::string(1, '\0'))},
      {"logcat that would follow the log", "shell,v2,raw:logcat -b crash",
       ShellV2(2, "logcat: this device only simulates logcat -b crash -d [-v epoch]\n") + ShellV2(3, "\xff")},
      {"date in another form", "shell,v2,raw:date",
       ShellV2(2, "date: this device only simulates date +%s\n") + ShellV2(3, "\xff")},
  };
}

INSTANTIATE_TEST_SUITE_P(Rows, ShellCommands, ::testing::ValuesIn(ShellRows()), test::RowName<ShellRow>);

// logcat's words, and the format they ask for when they dump the crash buffer (none: refused).
struct LogcatRow {
  const char* name;
  std::vector<std::string> args;
  // The format doubles as the verdict: no value means that the command is refused, so a caller
  // cannot dump the buffer without having a format to print it in.
  std::optional<LogFormat> format;
};

void PrintTo(const LogcatRow& row, std::ostream* out) { *out << row.name; }

class LogcatCommands : public ::testing::TestWithParam<LogcatRow> {};

TEST_P(LogcatCommands, DumpOnlyTheCrashBuffer) { EXPECT_EQ(ReadCrashDumpCommand(GetParam().args), GetParam().format); }

// The order of the options does not matter, and without -v the format is ThreadTime. The option -d
// is required because logcat without it keeps waiting for new entries, which this simulation does
// not do. A filter is refused and not ignored, since ignoring it would print entries that were not
// asked for.
INSTANTIATE_TEST_SUITE_P(Rows, LogcatCommands,
                         ::testing::ValuesIn(std::vector<LogcatRow>{
                             {"epoch", {"-b", "crash", "-d", "-v", "epoch"}, LogFormat::Epoch},
                             {"epoch first", {"-v", "epoch", "-d", "-b", "crash"}, LogFormat::Epoch},
                             {"default format", {"-d", "-b", "crash"}, LogFormat::ThreadTime},
                             {"no dump: logcat would follow", {"-b", "crash", "-v", "epoch"}, std::nullopt},
                             {"no buffer named", {"-d"}, std::nullopt},
                             {"another buffer", {"-b", "main", "-d"}, std::nullopt},
                             {"another format", {"-b", "crash", "-d", "-v", "brief"}, std::nullopt},
                             {"format without a name", {"-b", "crash", "-d", "-v"}, std::nullopt},
                             {"a filter", {"-b", "crash", "-d", "AndroidRuntime:E"}, std::nullopt},
                         }),
                         test::RowName<LogcatRow>);

// Sets the local time zone for as long as it lives.
class ScopedTimeZone {
 public:
  // The old value is copied, since setenv may invalidate the pointer that getenv returned. The C
  // library reads the variable again at tzset. The zone is changed for the whole process, not only
  // for the current thread.
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) {
      old_ = old;
    }
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // A variable that was not set has to be removed and not set to an empty text: an empty TZ means
  // UTC, while none at all means the system's own zone.
  ~ScopedTimeZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  // A copy would restore the old zone a second time, and perhaps while the original is still in
  // use.
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST(CrashBuffer, PrintedAsLogcatPrintsIt) {
  using namespace std::chrono_literals;
  const std::chrono::system_clock::time_point crashed{1734485025678ms};  // 2024-12-18 01:23:45.678 UTC
  const Component activity{"com.example.game", "com.example.game.MainActivity"};
  // A short tag is padded to 8 columns, small ids to 5.
  const std::vector<LogEntry> entries = {
      ActivityStartCrash("com.example.game", 10001, activity, "java.lang.IllegalStateException: boom", crashed),
      LogEntry{crashed + 367ms, 812, 830, 'F', "libc", "Fatal signal 6 (SIGABRT)"}};
  // An entry of several lines gets the full prefix on each of them, with the same time and ids.
  // The second entry is 367 ms later, and 25.678 + 0.367 carries into 26.045: the milliseconds
  // need their leading zero, or the time would read as .45.
  EXPECT_EQ(FormatCrashBuffer(entries, LogFormat::Epoch),
            "--------- beginning of crash\n"
            "1734485025.678 10001 10001 E AndroidRuntime: FATAL EXCEPTION: main\n"
            "1734485025.678 10001 10001 E AndroidRuntime: Process: com.example.game, PID: 10001\n"
            "1734485025.678 10001 10001 E AndroidRuntime: java.lang.RuntimeException: Unable to start activity "
            "ComponentInfo{com.example.game/com.example.game.MainActivity}: java.lang.IllegalStateException: boom\n"
            "1734485025.678 10001 10001 E AndroidRuntime: \tat "
            "android.app.ActivityThread.performLaunchActivity(ActivityThread.java:3645)\n"
            "1734485025.678 10001 10001 E AndroidRuntime: \tat "
            "android.app.ActivityThread.handleLaunchActivity(ActivityThread.java:3782)\n"
            "1734485025.678 10001 10001 E AndroidRuntime: Caused by: java.lang.IllegalStateException: boom\n"
            "1734485025.678 10001 10001 E AndroidRuntime: \tat "
            "com.example.game.MainActivity.onCreate(MainActivity.java:12)\n"
            "1734485025.678 10001 10001 E AndroidRuntime: \tat "
            "android.app.Activity.performCreate(Activity.java:8305)\n"
            "1734485026.045   812   830 F libc    : Fatal signal 6 (SIGABRT)\n");

  // The default form is in local time: nine hours ahead of UTC here.
  ScopedTimeZone tokyo("JST-9");
  // The sign in a POSIX zone is reversed, so JST-9 lies nine hours east of UTC, and 01:23:46.045
  // is printed as 10:23:46.045. The object restores the zone at the end of the test.
  const std::string threadTime = FormatCrashBuffer({entries[1]}, LogFormat::ThreadTime);
  EXPECT_EQ(threadTime,
            "--------- beginning of crash\n12-18 10:23:46.045   812   830 F libc    : Fatal signal 6 (SIGABRT)\n");
  // With no entries even the "beginning of crash" line is left out. The shell row for an empty
  // crash buffer depends on this: it expects an exit code and no output.
  EXPECT_EQ(FormatCrashBuffer({}, LogFormat::Epoch), "");
}

TEST_F(ServiceTest, ServicesThatAPhoneRefusesAreRefused) {
  Device device(DeviceConfig{});
  // A refusal is a null service. Callers have to test for it before they call Start, as Feed does.
  EXPECT_FALSE(OpenService("reboot:", device));
  EXPECT_FALSE(OpenService("framebuffer:", device));
}

// A service asked while the device boots, with the answer then and once booted (empty: not asked
// again).
struct BootRow {
  const char* name;
  std::string service;
  std::string booting;
  std::string booted;
};

void PrintTo(const BootRow& row, std::ostream* out) { *out << row.name; }

class SystemServices : public ServiceTest, public ::testing::WithParamInterface<BootRow> {};

TEST_P(SystemServices, AppearWhenBootCompletes) {
  using namespace std::chrono_literals;
  const BootRow& row = GetParam();
  DeviceConfig config;
  // The delay has to be long enough for the first question to be asked before it has passed, and
  // short because each row waits for it. The check of Booted below guards the first half of this.
  config.bootAfter = 300ms;
  // This is what sys.boot_completed answers until the boot is over, as the first row shows: "0"
  // while booting and "1" afterwards.
  config.bootPendingValue = "0";
  Device device(config);
  ASSERT_FALSE(device.Booted());
  // The three bytes match the size announced by the rows that stream an APK. The other commands do
  // not need them and must not be disturbed by them.
  EXPECT_EQ(Feed(device, row.service, "APK", 1).written, row.booting);
  // The wait asks the device again and again instead of sleeping once for the boot time, so a slow
  // machine does not fail the test. The limit keeps a device that never boots from hanging it.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!device.Booted() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(device.Booted());
  if (!row.booted.empty()) {
    // This time no bytes are sent. The rows that stream an APK therefore leave this answer empty,
    // which skips the second question.
    EXPECT_EQ(Feed(device, row.service, "", 1).written, row.booted);
  }
}

// The services that are missing during boot are reported by cmd with exit code 20, whichever tool
// was called. Once booted, am start exits with 0 even when the activity does not exist and says so
// only on standard error, so a caller cannot go by the exit code alone.
std::vector<BootRow> BootRows() {
  const std::string cmdFailure = ShellV2(3, "\x14");  // cmd's exit code 20
  return {
      {"boot completed", "shell,v2,raw:getprop sys.boot_completed",
       ShellV2(1, "0\n") + ShellV2(3, std::string(1, '\0')), ShellV2(1, "1\n") + ShellV2(3, std::string(1, '\0'))},
      {"package list", "shell,v2,raw:pm list packages", ShellV2(2, "cmd: Can't find service: package\n") + cmdFailure,
       ShellV2(3, std::string(1, '\0'))},
      {"uninstall", "shell,v2,raw:cmd package uninstall com.x",
       ShellV2(2, "cmd: Can't find service: package\n") + cmdFailure,
       ShellV2(1, "Failure [not installed for 0]\n") + ShellV2(3, "\x01")},
      {"activity start", "shell,v2,raw:am start -n com.x/.Main",
       ShellV2(2, "cmd: Can't find service: activity\n") + cmdFailure,
       ShellV2(1, "Starting: Intent { cmp=com.x/.Main }\n") +
           ShellV2(2, "Error type 3\nError: Activity class {com.x/com.x.Main} does not exist.\n") +
           ShellV2(3, std::string(1, '\0'))},
      {"streamed install", "exec:cmd package install -S 3", "cmd: Can't find service: package\n", ""},
  };
}

INSTANTIATE_TEST_SUITE_P(Rows, SystemServices, ::testing::ValuesIn(BootRows()), test::RowName<BootRow>);

// The prefix has to differ from Rows above, as the two sets belong to one suite. The creation row
// also shows that an attempt refused during boot uses up no number: the first session afterwards
// is 1.
INSTANTIATE_TEST_SUITE_P(Sessions, SystemServices,
                         ::testing::ValuesIn(std::vector<BootRow>{
                             {"creation", "exec:cmd package install-create -S 3", "cmd: Can't find service: package\n",
                              "Success: created install session [1]\n"},
                             {"write", "exec:cmd package install-write -S 3 1 base.apk -",
                              "cmd: Can't find service: package\n", ""},
                         }),
                         test::RowName<BootRow>);

TEST_F(ServiceTest, ADeviceThatNeverBootsSaysSo) {
  DeviceConfig never;
  // Without a value for the delay, the boot never ends. This differs from a delay of zero, and it
  // leaves sys.boot_completed unset for good.
  never.bootAfter.reset();
  Device stuck(never);
  EXPECT_EQ(Feed(stuck, "shell:getprop sys.boot_completed", "", 1).written, "\n");
  // Asking for an unset property by name gives an empty line, but the full list must not contain
  // it at all. Both forms are therefore checked.
  EXPECT_EQ(Feed(stuck, "shell:getprop", "", 1).written.find("sys.boot_completed"), std::string::npos)
      << "an unset property is not listed";
  EXPECT_FALSE(stuck.Booted());
}

TEST_F(ServiceTest, SessionWritesTakeExactlyTheAnnouncedBytesUntilTheSessionEnds) {
  DeviceConfig config;
  config.apkDir = scratch_;
  config.recordPath = scratch_ + "/record";
  config.aaptPath = test::InPath("aapt") ? "aapt" : scratch_ + "/no-aapt";
  Device device(config);
  // Run takes the words directly and returns output, errors and exit code apart, without a service
  // or packets in between. The session number in the answer is used in every command below.
  const CommandResult created = device.Run({"cmd", "package", "install-create", "-r", "-S", "99"});
  EXPECT_EQ(created.out, "Success: created install session [1]\n");
  EXPECT_EQ(created.exitCode, 0);

  const std::string apk = "not really an apk, but every byte must be kept";
  Sha256 sha;
  sha.Update(apk);
  const std::string service = "exec:cmd package install-write -S " + std::to_string(apk.size()) + " 1 base.apk -";
  // The same name written again replaces the APK: one stays staged.
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, apk.size() + 5}) {
    SCOPED_TRACE(piece);
    CollectingOutput output = Feed(device, service, apk + "EXTRA", piece);
    EXPECT_EQ(output.written, "Success: streamed " + std::to_string(apk.size()) + " bytes\n");
    EXPECT_TRUE(output.closed);
  }
  const std::vector<std::string> writes = test::ReadLines(config.recordPath);
  // Each of the three writes is recorded although it replaces the one before. There is no line for
  // the session's creation, so the first line is already a write.
  ASSERT_EQ(writes.size(), 3u);
  // Sessions and saved APKs draw their numbers from one sequence. The session took 1, so the first
  // write is saved as 2.apk, and the other two use up 3 and 4.
  EXPECT_EQ(writes[0], "session-write 1 base.apk " + std::to_string(apk.size()) + " " + sha.FinishHex() + " " +
                           scratch_ + "/2.apk");
  EXPECT_EQ(test::ReadWholeFile(scratch_ + "/2.apk"), apk);

  auto noAccess = [](int session) {
    return "Exception occurred while executing:\njava.lang.SecurityException: Caller has no access to session " +
           std::to_string(session) + "\n";
  };
  // The write announces three bytes and is given none, so the refusal has to come when the service
  // starts. If it waited for the APK, the output would stay empty and open.
  CollectingOutput elsewhere = Feed(device, "exec:cmd package install-write -S 3 9 base.apk -", "", 1);
  EXPECT_EQ(elsewhere.written, noAccess(9)) << "refused before any byte";
  EXPECT_TRUE(elsewhere.closed);

  const CommandResult committed = device.Run({"pm", "install-commit", "1"});
  EXPECT_EQ(committed.out,
            "Failure [INSTALL_PARSE_FAILED_NOT_APK: Failed to parse /data/app/vmdl1.tmp/base.apk: Failed to load "
            "asset path]\n");
  EXPECT_EQ(committed.exitCode, 1);
  // The size is that of one APK, 46, and not 138 for three writes: what was staged under the same
  // name counts only once. The path in the failure above is built from the session's number and
  // the name given at the write.
  EXPECT_EQ(test::ReadLines(config.recordPath).back(),
            "session-failed 1 - " + std::to_string(apk.size()) + " INSTALL_PARSE_FAILED_NOT_APK");
  // The session is gone even though its commit failed, so nothing can be corrected and committed
  // again; a new session is needed.
  EXPECT_EQ(device.Run({"pm", "install-commit", "1"}).err, noAccess(1)) << "a commit ends the session";

  // The next number is 5 and not 2, because the three saved APKs took 2 to 4 from the same
  // sequence.
  EXPECT_EQ(device.Run({"pm", "install-create"}).out, "Success: created install session [5]\n");
  EXPECT_EQ(device.Run({"pm", "install-abandon", "5"}).out, "Success\n");
  EXPECT_EQ(test::ReadLines(config.recordPath).back(), "session-abandoned 5");
  EXPECT_EQ(device.Run({"pm", "install-commit", "5"}).exitCode, 255) << "an abandon ends the session";
  EXPECT_EQ(device.Run({"pm", "install-abandon", "5"}).exitCode, 255);

  // Installs this device does not simulate are refused, not taken for full installs.
  for (const char* option : {"-p", "--multi-package", "--staged", "--apex"}) {
    // The extra word serves as the value for an option that takes one, such as -p. The refusal has
    // to name the option, and its exit code 1 differs from the 255 of a session that cannot be
    // reached.
    const CommandResult refused = device.Run({"cmd", "package", "install-create", option, "com.example.split"});
    EXPECT_EQ(refused.exitCode, 1) << option;
    EXPECT_NE(refused.err.find(option), std::string::npos) << refused.err;
  }
}

// The simulator's options for a device's spec, and what getprop answers from them.
struct SpecRow {
  const char* name;
  std::vector<std::string> options;
  std::string property;
  std::string value;
};

void PrintTo(const SpecRow& row, std::ostream* out) { *out << row.name; }

class DeviceSpec : public ::testing::TestWithParam<SpecRow> {};

// The whole way from the command line is followed: ParseOptions fills a device configuration, the
// device is built from it, and getprop is asked. A property without a value still prints its line
// end, which is why an empty value is expected as "\n".
TEST_P(DeviceSpec, AnswersGetprop) {
  const SpecRow& row = GetParam();
  std::string error;
  std::optional<Options> options = ParseOptions(row.options, error);
  ASSERT_TRUE(options) << error;
  Device device(options->device);
  const CommandResult answer = device.Run({"getprop", row.property});
  EXPECT_EQ(answer.out, row.value + "\n");
  EXPECT_EQ(answer.exitCode, 0);
}

// One list of ABIs feeds four properties: its first entry is the main ABI, and the 64-bit and
// 32-bit lists are picked from it in the same order. The release follows from the SDK level, 34
// giving 14, and is empty for a level without a known release, such as 99. Options are accepted
// with a blank or an equals sign before the value.
INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceSpec,
    ::testing::ValuesIn(std::vector<SpecRow>{
        {"default ABI", {}, "ro.product.cpu.abi", "x86_64"},
        {"default ABIs", {}, "ro.product.cpu.abilist", "x86_64,x86,arm64-v8a,armeabi-v7a"},
        {"default 64-bit ABIs", {}, "ro.product.cpu.abilist64", "x86_64,arm64-v8a"},
        {"default 32-bit ABIs", {}, "ro.product.cpu.abilist32", "x86,armeabi-v7a"},
        {"default density", {}, "ro.sf.lcd_density", "420"},
        {"default locale", {}, "persist.sys.locale", "en-US"},
        {"default SDK", {}, "ro.build.version.sdk", "29"},
        {"default release", {}, "ro.build.version.release", "10"},
        {"a phone's ABI", {"--abis", "arm64-v8a,armeabi-v7a,armeabi"}, "ro.product.cpu.abi", "arm64-v8a"},
        {"a phone's ABIs in order",
         {"--abis", "arm64-v8a,armeabi-v7a,armeabi"},
         "ro.product.cpu.abilist",
         "arm64-v8a,armeabi-v7a,armeabi"},
        {"a phone's 32-bit ABIs",
         {"--abis=arm64-v8a,armeabi-v7a,armeabi"},
         "ro.product.cpu.abilist32",
         "armeabi-v7a,armeabi"},
        {"no 64-bit ABI", {"--abis", "armeabi-v7a"}, "ro.product.cpu.abilist64", ""},
        {"density", {"--density", "560"}, "ro.sf.lcd_density", "560"},
        {"locale", {"--locale", "de-DE"}, "persist.sys.locale", "de-DE"},
        {"the build's locale", {"--locale", "zh-Hans-CN"}, "ro.product.locale", "zh-Hans-CN"},
        {"SDK", {"--sdk", "34"}, "ro.build.version.sdk", "34"},
        {"the release of the SDK", {"--sdk", "34"}, "ro.build.version.release", "14"},
        {"a release not known", {"--sdk", "99"}, "ro.build.version.release", ""},
        {"boot completed with a spec",
         {"--abis", "arm64-v8a", "--density", "480", "--locale", "fr-FR", "--sdk", "33"},
         "sys.boot_completed",
         "1"},
    }),
    test::RowName<SpecRow>);

// A private adb server or device is started on a port chosen beforehand. If that port could be
// handed to an outgoing connection in the meantime (any program's: the tests run side by side), the
// listener's bind would fail now and then; the kernel gives outgoing connections ports from its own
// range only, so a port outside it cannot be taken that way.
TEST(UnclaimedLoopbackPort, IsNeverOneAnOutgoingConnectionCanBeGiven) {
  unsigned outgoingFirst = 0;
  unsigned outgoingLast = 0;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> outgoingFirst >> outgoingLast;
  // If the file cannot be read, both numbers are 0 and this fails. Going on would make the range
  // check below meaningless, as any port above 0 lies outside 0 to 0.
  ASSERT_LT(outgoingFirst, outgoingLast) << "the kernel's range for outgoing connections is unreadable";

  std::string error;
  // Port 0 lets the kernel choose a free port. The listener is there only to give the connections
  // below something to connect to.
  UniqueFd listener = ListenLoopback(0, error);
  ASSERT_TRUE(listener.Valid()) << error;
  std::set<unsigned> heldPorts;
  std::vector<UniqueFd> held;
  for (int i = 0; i < 100; ++i) {
    held.push_back(ConnectLoopback(LocalPort(listener.Get()), error));
    ASSERT_TRUE(held.back().Valid()) << error;
    // This is the port that the kernel picked for the outgoing end. The accepted end shares the
    // listener's port and so is not added to the set.
    heldPorts.insert(LocalPort(held.back().Get()));
    // Each connection is accepted at once, so the listener's queue cannot fill up. Both ends are
    // kept in the vector, because closing them would free ports that must stay taken for the
    // checks below.
    held.emplace_back(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(held.back().Valid());
  }

  for (int i = 0; i < 200; ++i) {
    // A port is drawn 200 times because one good result could be luck. The answer 0 would mean
    // that none was found, and it ends the test.
    const unsigned port = UnclaimedLoopbackPort();
    SCOPED_TRACE("port " + std::to_string(port));
    ASSERT_NE(port, 0u);
    EXPECT_TRUE(port < outgoingFirst || port > outgoingLast);
    // A port that adb uses itself is no better than a taken one: a server may already be on the
    // default port, and adb looks for emulators in the scanned range, where it could find the
    // private device on its own.
    EXPECT_TRUE(port != kAdbDefaultPort && (port < kEmulatorScanFirst || port > kEmulatorScanLast));
    EXPECT_EQ(heldPorts.count(port), 0u);
    // The port must really be free to listen on, not merely outside the ranges. The listener lasts
    // only for this statement, so the same port may be drawn again in a later round.
    EXPECT_TRUE(ListenLoopback(static_cast<std::uint16_t>(port), error).Valid()) << error;
  }
}

}  // namespace
}  // namespace velmora::devicesim
