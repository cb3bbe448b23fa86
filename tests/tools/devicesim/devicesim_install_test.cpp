// What the simulator decides about an install, without adb: APKs built with the real aapt (and
// signed at test time, with a stand-in signature or a real certificate), judged against the
// device's state through `pm install` as a push install reaches it, and sets of a base and its
// splits through an install session; and how long the installed app's process runs once started.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Device.h"
#include "Sha256.h"
#include "Signer.h"
#include "tests/support/Files.h"
#include "tests/support/RowName.h"
#include "tests/support/posix/Apk.h"
#include "tests/support/posix/RunProgram.h"

namespace velmora::devicesim {
namespace {

// Milliseconds allowed to one openssl process in the signer test; each run gets the full limit for
// itself.
constexpr int kToolTimeoutMs = 30000;
// Some expectations spell this name out, such as the record lines compared below and the shortened
// "com.example.si" in the force-stop row, so a change here has to be made there too.
constexpr const char* kPackage = "com.example.sim";

// Leaves the package unset, because Build and Base fill it in. An empty signer means the APK stays
// unsigned.
test::TestApk Apk(std::int64_t versionCode, std::string signer = "") {
  test::TestApk testApk;
  testApk.versionCode = versionCode;
  testApk.signer = std::move(signer);
  return testApk;
}

test::TestApk TestOnlyApk() {
  test::TestApk testApk = Apk(1);
  testApk.testOnly = true;
  return testApk;
}

// Differs from Apk(1) in the target SDK alone, so a refusal in a row that uses it comes from the
// device's minimum target.
test::TestApk Targeting(int sdk) {
  test::TestApk testApk = Apk(1);
  testApk.targetSdk = sdk;
  return testApk;
}

// Gives each test its own scratch folder, which holds the APKs it builds and the record its device
// writes. Nothing built by one test is seen by another.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests can build APKs without asking
    // for the tools again.
    if (const std::string why = test::ApkToolsUnavailable(); !why.empty()) GTEST_SKIP() << why;
  }

  std::string Folder(const std::string& name) {
    const std::string folder = scratch_ + "/" + name;
    std::filesystem::create_directories(folder);
    return folder;
  }

  // An APK of `testApk` in the test package, built once per distinct testApk.
  std::string Build(test::TestApk testApk) {
    // Overwrites whatever package the caller set, so the rows may leave it out.
    testApk.package = kPackage;
    // The name is the cache key: Apk(41, "alice") gives "v41-alice", TestOnlyApk() gives "v1-u-t"
    // and Targeting(18) gives "v1-u-sdk18". A field that is not part of the name, such as
    // splitRequired, would make two different APKs share one file, so a row that varies another
    // field needs it added here.
    const std::string name = "v" + std::to_string(testApk.versionCode.value_or(0)) + "-" +
                             (testApk.signer.empty() ? "u" : testApk.signer) + (testApk.testOnly ? "-t" : "") +
                             (testApk.targetSdk ? "-sdk" + std::to_string(*testApk.targetSdk) : "");
    const std::string apk = scratch_ + "/" + name + "/" + name + ".apk";
    // The file is returned as it now stands, including entries a test has added to it since. A
    // test that alters an APK in place therefore uses a version code of its own for each one.
    if (std::filesystem::exists(apk)) {
      return apk;
    }
    // EXPECT rather than ASSERT, since ASSERT can only return from a void function. After a failed
    // build the path is still returned and the test goes on.
    EXPECT_TRUE(test::BuildApk(apk, testApk)) << name;
    return apk;
  }

  // `pm install OPTIONS PATH` of the APK pushed to the device first; the answer.
  static std::string Install(Device& device, const std::string& apk, std::vector<std::string> options) {
    // One fixed path for every call, so each install overwrites the APK pushed before it. A test
    // that needs a second APK on the device must store it under another name.
    const std::string path = "/data/local/tmp/app.apk";
    device.StoreFile(path, 0100644, test::ReadWholeFile(apk));
    // The options go between the command and the path: {"-r"} becomes pm install -r
    // /data/local/tmp/app.apk.
    options.insert(options.begin(), {"pm", "install"});
    options.push_back(path);
    CommandResult result = device.Run(options);
    // Both streams are joined, so a row states the whole answer without saying which stream
    // carries it.
    return result.out + result.err;
  }

  // Must be declared before scratch_, which is initialised from it; members are initialised in the
  // order of their declaration.
  test::ScratchFolder folder_{"devicesim"};
  std::string scratch_ = folder_.Text();
};

// The record's last `installed` line for the test package, or "gone" after an `uninstalled`.
std::string Holding(const std::string& recordPath) {
  // Stays "none" when the record never mentions the package, which keeps a package that was never
  // held apart from one that was uninstalled.
  std::string holding = "none";
  // Reads to the end without stopping at a match, so the latest line wins.
  for (const std::string& line : test::ReadLines(recordPath)) {
    // The space after the package keeps a longer name that begins the same from matching.
    if (line.rfind(std::string("installed ") + kPackage + " ", 0) == 0) {
      // Ten is the length of "installed ", so the result starts with the package: "installed
      // com.example.sim 41 alice data" yields "com.example.sim 41 alice data".
      holding = line.substr(10);
    } else if (line == std::string("uninstalled ") + kPackage) {
      holding = "gone";
    }
  }
  return holding;
}

// What the device holds and refuses, the APK, the install's options, Android's answer and what the
// device holds afterwards.
struct ConflictRow {
  const char* name;
  // What the device holds before the install; empty for a device without the package.
  std::vector<InstalledPackage> installed;
  std::optional<int> minTargetSdk;
  // In bytes; unset in the rows that are not about storage.
  std::optional<std::uint64_t> freeSpace;
  bool requireSignatures;
  test::TestApk apk;
  std::vector<std::string> options;
  // The full text of both streams, with its closing newline.
  std::string answer;
  // Also "none", where the package was never installed. The package name is left out here and
  // added by the test.
  std::string holding;  // what the device holds afterwards: "VERSIONCODE SIGNER data|no-data"
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure, where
// it would otherwise dump the struct's bytes.
void PrintTo(const ConflictRow& row, std::ostream* out) { *out << row.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one InstallTest already derives from.
class InstallConflicts : public InstallTest, public ::testing::WithParamInterface<ConflictRow> {};

TEST_P(InstallConflicts, AreAnsweredAsAndroidDoes) {
  const ConflictRow& row = GetParam();
  // The configuration is completed before the device is constructed from it.
  DeviceConfig config;
  config.recordPath = scratch_ + "/record";
  config.installed = row.installed;
  config.minTargetSdk = row.minTargetSdk;
  config.freeSpace = row.freeSpace;
  config.requireSignatures = row.requireSignatures;
  Device device(config);
  EXPECT_EQ(Install(device, Build(row.apk), row.options), row.answer);
  std::string holding = Holding(config.recordPath);
  // A refused install must leave the earlier state in place: after the refused downgrade from 40
  // to 35 the last line still reads 40. "none" is compared as it is, since Holding returns it
  // without a package.
  EXPECT_EQ(holding, row.holding == "none" ? row.holding : std::string(kPackage) + " " + row.holding)
      << test::ReadWholeFile(config.recordPath);
}

// Runs while GoogleTest registers the tests, before any fixture exists. The rows may therefore
// only describe APKs; building them is left to the test body.
std::vector<ConflictRow> ConflictRows() {
  // Version 40 lies between the 35 and 41 that the rows install over it, one a downgrade and the
  // other an update.
  const InstalledPackage alice40{kPackage, 40, "alice"};
  // The text names both versions, so it fits only rows that put version 35 over version 40.
  const std::string downgrade =
      "Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: Update version code 35 is older than current "
      "40]\n";
  const std::string incompatible = std::string("Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package ") + kPackage +
                                   " signatures do not match previously installed version; ignoring!]\n";
  return {
      {"new", {}, {}, {}, false, {}, {"-r"}, "Success\n", "1 unsigned no-data"},
      {"unsigned over unsigned",
       {{kPackage, 1, "unsigned"}},
       {},
       {},
       false,
       {},
       {"-r"},
       "Success\n",
       "1 unsigned data"},
      {"same signer, newer", {alice40}, {}, {}, false, Apk(41, "alice"), {"-r"}, "Success\n", "41 alice data"},
      {"downgrade", {alice40}, {}, {}, false, Apk(35, "alice"), {"-r"}, downgrade, "40 alice data"},
      {"downgrade allowed", {alice40}, {}, {}, false, Apk(35, "alice"), {"-r", "-d"}, "Success\n", "35 alice data"},
      {"other signer", {alice40}, {}, {}, false, Apk(41, "bob"), {"-r"}, incompatible, "40 alice data"},
      {"unsigned over signed", {alice40}, {}, {}, false, Apk(41), {"-r", "-d", "-t"}, incompatible, "40 alice data"},
      // The version is checked before the signer, as Android does.
      {"older and other signer", {alice40}, {}, {}, false, Apk(35, "bob"), {"-r"}, downgrade, "40 alice data"},
      {"test-only",
       {},
       {},
       {},
       false,
       TestOnlyApk(),
       {"-r"},
       "Failure [INSTALL_FAILED_TEST_ONLY: installPackageLI]\n",
       "none"},
      {"test-only allowed", {}, {}, {}, false, TestOnlyApk(), {"-r", "-t"}, "Success\n", "1 unsigned no-data"},
      {"old target",
       {},
       23,
       {},
       false,
       Targeting(18),
       {"-r"},
       "Failure [INSTALL_FAILED_DEPRECATED_SDK_VERSION: App package must target at least SDK version 23, but found "
       "18]\n",
       "none"},
      {"no target given",
       {},
       23,
       {},
       false,
       {},
       {"-r"},
       "Failure [INSTALL_FAILED_DEPRECATED_SDK_VERSION: App package must target at least SDK version 23, but found "
       "1]\n",
       "none"},
      {"old target allowed",
       {},
       23,
       {},
       false,
       Targeting(18),
       {"-r", "--bypass-low-target-sdk-block"},
       "Success\n",
       "1 unsigned no-data"},
      {"target at the minimum", {}, 23, {}, false, Targeting(23), {"-r"}, "Success\n", "1 unsigned no-data"},
      {"little storage", {}, {}, 100, false, {}, {"-r"}, "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n", "none"},
      {"enough storage", {}, {}, 1 << 20, false, {}, {"-r"}, "Success\n", "1 unsigned no-data"},
      {"unsigned refused",
       {},
       {},
       {},
       true,
       {},
       {"-r"},
       "Failure [INSTALL_PARSE_FAILED_NO_CERTIFICATES: Failed to collect certificates from "
       "/data/app/vmdl1.tmp/base.apk: Attempt to get length of null array]\n",
       "none"},
      {"signed accepted", {}, {}, {}, true, Apk(1, "alice"), {"-r"}, "Success\n", "1 alice no-data"},
  };
}

// The row names become test names, which GoogleTest requires to be distinct within a suite.
INSTANTIATE_TEST_SUITE_P(Rows, InstallConflicts, ::testing::ValuesIn(ConflictRows()), test::RowName<ConflictRow>);

// Installs the same APK twice, first over version 40 and then after an uninstall, so the only
// thing that can change "data" into "no-data" is the uninstall.
TEST_F(InstallTest, ReplaceKeepsDataUninstallLosesIt) {
  DeviceConfig config;
  config.recordPath = scratch_ + "/record";
  config.installed = {{kPackage, 40, "alice"}};
  Device device(config);
  const std::string apk = Build(Apk(41, "alice"));

  EXPECT_EQ(Install(device, apk, {"-r"}), "Success\n");
  // The first removal goes through cmd package and the second through pm, which covers both
  // spellings of the command.
  CommandResult uninstalled = device.Run({"cmd", "package", "uninstall", kPackage});
  EXPECT_EQ(uninstalled.out, "Success\n");
  CommandResult again = device.Run({"pm", "uninstall", kPackage});
  // The failed second uninstall must also leave no trace: the list of record lines below holds a
  // single "uninstalled".
  EXPECT_EQ(again.out, "Failure [not installed for 0]\n");
  EXPECT_NE(again.exitCode, 0);
  EXPECT_EQ(device.Run({"pm", "list", "packages"}).out, "");
  EXPECT_EQ(Install(device, apk, {}), "Success\n");
  EXPECT_EQ(device.Run({"pm", "list", "packages"}).out, std::string("package:") + kPackage + "\n");

  // Keeps only the three kinds of line that tell the package's history, so other lines in the
  // record do not affect the comparison.
  std::vector<std::string> state;
  for (const std::string& line : test::ReadLines(config.recordPath)) {
    if (line.rfind("installed ", 0) == 0 || line.rfind("uninstalled ", 0) == 0 ||
        line.rfind("install-options ", 0) == 0) {
      state.push_back(line);
    }
  }
  // The first line comes from the configured package, not from an install, and has no options line
  // before it. "-" is what the record holds for an install without options.
  EXPECT_EQ(state, (std::vector<std::string>{
                       "installed com.example.sim 40 alice data",
                       "install-options -r",
                       "installed com.example.sim 41 alice data",
                       "uninstalled com.example.sim",
                       "install-options -",
                       "installed com.example.sim 41 alice no-data",
                   }));
}

// A command run while the app runs in front, and whether it stops the app.
struct StopRow {
  const char* name;
  std::vector<std::string> command;
  // False for a command that succeeds and yet must leave the process, and the app's place in
  // front, as they were.
  bool stops;
};

void PrintTo(const StopRow& row, std::ostream* out) { *out << row.name; }

class AppStops : public InstallTest, public ::testing::WithParamInterface<StopRow> {};

// Starts the app twice to fix what a running app looks like, runs the row's command, then starts
// it once more. Whether that last start gives a warning and whether the PID changes show if the
// command ended the process.
TEST_P(AppStops, EndItsProcessAndTakeItFromTheFront) {
  Device device(DeviceConfig{});
  ASSERT_EQ(Install(device, Build(Apk(1)), {}), "Success\n");
  // Stored beside the app.apk that Install writes. The update row installs it, and the uninstall
  // row needs it to put the package back.
  device.StoreFile("/data/local/tmp/update.apk", 0100644, test::ReadWholeFile(Build(Apk(2))));
  // Output and exit code in one string: "10000\nstatus 0" for a running process, "status 1" when
  // there is none.
  auto pidof = [&] {
    const CommandResult result = device.Run({"pidof", kPackage});
    return result.out + "status " + std::to_string(result.exitCode);
  };
  const std::vector<std::string> start = {"am", "start", "-n", std::string(kPackage) + "/.MainActivity"};
  // Printed to the error stream when the app is already in front; an empty error stream means that
  // the start made a new process.
  const std::string inFront = "Warning: Activity not started, its current task has been brought to the front\n";

  // Installing alone does not start the app.
  EXPECT_EQ(pidof(), "status 1");
  EXPECT_EQ(device.Run(start).err, "");
  EXPECT_EQ(pidof(), "10000\nstatus 0");
  EXPECT_EQ(device.Run(start).err, inFront);
  EXPECT_EQ(pidof(), "10000\nstatus 0") << "a running app keeps its process";

  // Exit code 0 is expected even of the row whose package name matches nothing installed.
  EXPECT_EQ(device.Run(GetParam().command).exitCode, 0);
  const bool stops = GetParam().stops;
  EXPECT_EQ(pidof(), stops ? "status 1" : "10000\nstatus 0");
  // True only after the uninstall row, where the package has to come back before it can be
  // started. ASSERT ends the test if it does not, as the checks below would then say nothing about
  // stopping.
  if (device.Run({"pm", "path", kPackage}).exitCode != 0) {
    ASSERT_EQ(device.Run({"pm", "install", "/data/local/tmp/update.apk"}).exitCode, 0) << "installed again to start";
  }
  EXPECT_EQ(device.Run(start).err, stops ? "" : inFront);
  // The first process got 10000, so a start after a stop must give 10001. A force-stop or
  // uninstall does not set the count back.
  EXPECT_EQ(pidof(), stops ? "10001\nstatus 0" : "10000\nstatus 0") << "PIDs are never reused";
}

// The last row names a package that is a mere prefix of the installed one, which catches a match
// by beginning instead of by the whole name.
INSTANTIATE_TEST_SUITE_P(
    Rows, AppStops,
    ::testing::ValuesIn(std::vector<StopRow>{
        {"force-stop", {"am", "force-stop", kPackage}, true},
        {"force-stop through cmd", {"cmd", "activity", "force-stop", kPackage}, true},
        {"update", {"pm", "install", "-r", "/data/local/tmp/update.apk"}, true},
        {"uninstall", {"pm", "uninstall", kPackage}, true},
        {"force-stop of a package named like its beginning", {"am", "force-stop", "com.example.si"}, false},
    }),
    test::RowName<StopRow>);

TEST_F(InstallTest, SignerJudgedFromTheApk) {
  const std::string unsigned_ = Build({});
  EXPECT_EQ(JudgeSigner(unsigned_), "unsigned");
  EXPECT_EQ(JudgeSigner(Build(Apk(1, "alice"))), "alice");  // deflated by aapt add
  const std::string stored = Build(Apk(2));
  // "-0 SIG" makes aapt store the entry uncompressed, so both ways of reading an entry are
  // covered. The signer is the first line without its carriage return: "bob.release-2".
  EXPECT_TRUE(test::AddToApk(stored, "META-INF/VELMORA.SIG", "bob.release-2\r\nanything after the first line\n",
                             {"-0", "SIG"}));
  EXPECT_EQ(JudgeSigner(stored), "bob.release-2");
  const std::string spaced = Build(Apk(3));
  // Text with spaces is not accepted as a signer's name, so the APK counts as unsigned instead of
  // being given a part of the line.
  EXPECT_TRUE(test::AddToApk(spaced, "META-INF/VELMORA.SIG", "not a name\n"));
  EXPECT_EQ(JudgeSigner(spaced), "unsigned");
  const std::string notZip = scratch_ + "/not.apk";
  // One hundred bytes without any ZIP structure; such a file is judged unsigned, as is a path
  // where no file exists.
  test::WriteWholeFile(notZip, std::string(100, 'P'));
  EXPECT_EQ(JudgeSigner(notZip), "unsigned");
  EXPECT_EQ(JudgeSigner(scratch_ + "/missing.apk"), "unsigned");

  if (!test::InPath("openssl")) {
    GTEST_SKIP() << "needs openssl in PATH for real signature blocks";
  }
  // A v1 signature block as jar signing makes it: PKCS#7 SignedData carrying the certificate.
  auto makeKey = [&](const std::string& name) {
    // Each key has its own folder, since the file names key.pem and cert.pem are the same for all
    // of them.
    const std::string folder = Folder(name);
    // Makes a self-signed certificate on a P-256 key; -nodes leaves the key without a passphrase,
    // so the later signing runs without a prompt.
    test::RunResult made =
        test::Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-subj", "/CN=" + name, "-days", "2", "-keyout", folder + "/key.pem", "-out", folder + "/cert.pem"},
                  {}, kToolTimeoutMs);
    EXPECT_EQ(made.exitCode, 0) << made.All();
    test::RunResult der =
        test::Run({"openssl", "x509", "-in", folder + "/cert.pem", "-outform", "DER"}, {}, kToolTimeoutMs);
    // Computes the expected signer apart from JudgeSigner: "cert:" and the SHA-256, in hex, of the
    // certificate's DER bytes that openssl wrote to its output.
    Sha256 sha;
    sha.Update(der.out);
    return std::make_pair(folder, "cert:" + sha.FinishHex());
  };
  // Captured by reference and counted across keys, so no block overwrites another: the three calls
  // below write a/1.p7, a/2.p7 and b/3.p7.
  int blocks = 0;
  auto sign = [&](const std::string& apk, const std::string& keyFolder, const std::string& blockName) {
    const std::string block = keyFolder + "/" + std::to_string(++blocks) + ".p7";
    // Signs the APK's bytes as they are before the block is added to it, so two APKs signed with
    // one key get different blocks.
    test::RunResult signedBlock =
        test::Run({"openssl", "cms", "-sign", "-binary", "-noattr", "-outform", "DER", "-signer",
                   keyFolder + "/cert.pem", "-inkey", keyFolder + "/key.pem", "-in", apk, "-out", block},
                  {}, kToolTimeoutMs);
    // ASSERT here returns from the lambda only; the test itself goes on with an APK that has no
    // block.
    ASSERT_EQ(signedBlock.exitCode, 0) << signedBlock.All();
    EXPECT_TRUE(test::AddToApk(apk, "META-INF/" + blockName, test::ReadWholeFile(block)));
  };
  const auto [keyA, signerA] = makeKey("a");
  const auto [keyB, signerB] = makeKey("b");
  const std::string first = Build(Apk(10));
  const std::string second = Build(Apk(11));
  const std::string other = Build(Apk(12));
  // The block names differ in base name, extension and case. The second holds an EC certificate
  // under ".rsa", so the signer has to come from the content and not from the entry's name.
  sign(first, keyA, "CERT.EC");
  sign(second, keyA, "KEY.rsa");
  sign(other, keyB, "CERT.EC");
  // The same key signs different bytes with different signatures; the certificate is the signer.
  EXPECT_EQ(JudgeSigner(first), signerA);
  EXPECT_EQ(JudgeSigner(second), signerA);
  EXPECT_EQ(JudgeSigner(other), signerB);
  EXPECT_NE(signerA, signerB);
  // A real signature block outranks a stand-in.
  EXPECT_TRUE(test::AddToApk(other, "META-INF/VELMORA.SIG", "alice\n"));
  EXPECT_EQ(JudgeSigner(other), signerB);
}

// One APK of a set: the name it is written under, its manifest and its stand-in signer.
struct SetPart {
  // The file name given to install-write, which refusals quote; it is not the name of the split.
  std::string name;
  std::string manifest;
  std::string signer;
};

// Version 3 signed by alice, the same as Split's defaults, so Base() and Split(...) agree until a
// row changes one value.
SetPart Base(test::TestApk testApk = Apk(3, "alice")) {
  testApk.package = kPackage;
  return {"base.apk", test::LauncherManifest(testApk), testApk.signer};
}

// `name` is the file name and `split` the split's own name. Once installed, only the second shows:
// "arm.apk" with "config.arm64_v8a" is listed as split_config.arm64_v8a.apk.
SetPart Split(std::string name, std::string split, std::int64_t versionCode = 3, std::string signer = "alice",
              std::string package = kPackage) {
  test::TestSplit testSplit;
  testSplit.package = std::move(package);
  testSplit.split = std::move(split);
  testSplit.versionCode = versionCode;
  testSplit.signer = std::move(signer);
  return {std::move(name), test::SplitManifest(testSplit), testSplit.signer};
}

// What the device holds, the set and its install options, Android's answer at commit, and what
// the device holds afterwards: the last `installed` line and `pm path`'s files.
struct SetConflictRow {
  const char* name;
  std::vector<InstalledPackage> installed;
  std::vector<SetPart> parts;
  std::vector<std::string> options;
  // Without the closing newline, unlike ConflictRow's answer; the test adds it.
  std::string answer;
  std::string holding;
  // In the order `pm path` lists them; empty where no package is held at the end.
  std::vector<std::string> files;
  std::optional<std::int64_t> freeSpaceOverSet;  // free space: the set's bytes and this many more
};

void PrintTo(const SetConflictRow& row, std::ostream* out) { *out << row.name; }

class SetConflicts : public InstallTest, public ::testing::WithParamInterface<SetConflictRow> {
 protected:
  // The set's APKs built in a folder of the row's own; their paths.
  std::vector<std::string> BuildSet(const std::vector<SetPart>& parts) {
    std::vector<std::string> apks;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      // The index gives every part its own folder, so parts with the same file name would not
      // overwrite each other.
      const std::string apk = Folder(std::to_string(i)) + "/" + parts[i].name;
      std::string answer;
      EXPECT_TRUE(test::BuildApk(apk, parts[i].manifest, {}, &answer)) << answer;
      // SignApk runs only for a named signer; a part with an empty one stays unsigned.
      if (!parts[i].signer.empty()) {
        EXPECT_TRUE(test::SignApk(apk, parts[i].signer));
      }
      apks.push_back(apk);
    }
    return apks;
  }
};

TEST_P(SetConflicts, AreAnsweredAtCommitAsAndroidDoes) {
  const SetConflictRow& row = GetParam();
  const std::vector<std::string> apks = BuildSet(row.parts);
  DeviceConfig config;
  config.recordPath = scratch_ + "/record";
  config.installed = row.installed;
  // The APKs have to be built first, as the limit depends on their sizes.
  if (row.freeSpaceOverSet) {
    std::uint64_t size = 0;
    for (const std::string& apk : apks) {
      size += std::filesystem::file_size(apk);
    }
    // Unsigned arithmetic wraps, so an offset of -1 works: for a set of 3000 bytes the sum is
    // 2999, one byte too few.
    config.freeSpace = size + static_cast<std::uint64_t>(*row.freeSpaceOverSet);
  }
  Device device(config);

  std::vector<std::string> create = {"pm", "install-create"};
  create.insert(create.end(), row.options.begin(), row.options.end());
  // A new device numbers its first session 1, which the commands below rely on; hence ASSERT.
  ASSERT_EQ(device.Run(create).out, "Success: created install session [1]\n");
  for (std::size_t i = 0; i < apks.size(); ++i) {
    const std::string pushed = "/data/local/tmp/" + std::to_string(i) + ".apk";
    device.StoreFile(pushed, 0100644, test::ReadWholeFile(apks[i]));
    // The pushed file has a neutral name such as 1.apk, while the session gets the part's own, so
    // a refusal that quotes dpi.apk shows which of the two is used.
    const CommandResult written = device.Run({"pm", "install-write", "1", row.parts[i].name, pushed});
    // Each write succeeds even in a set that does not fit together; parts are compared with each
    // other only at commit.
    EXPECT_EQ(written.out, "Success: streamed " + std::to_string(std::filesystem::file_size(apks[i])) + " bytes\n");
  }
  const CommandResult committed = device.Run({"pm", "install-commit", "1"});
  EXPECT_EQ(committed.out, row.answer + "\n");
  EXPECT_EQ(committed.exitCode, row.answer == "Success" ? 0 : 1);

  EXPECT_EQ(Holding(config.recordPath), row.holding == "none" ? row.holding : std::string(kPackage) + " " + row.holding)
      << test::ReadWholeFile(config.recordPath);
  // Joins the row's files into the exact output of `pm path`; no files means an empty output.
  std::string files;
  for (const std::string& file : row.files) {
    files += "package:/data/app/" + std::string(kPackage) + "-1/" + file + "\n";
  }
  EXPECT_EQ(device.Run({"pm", "path", kPackage}).out, files);
  // 255 differs from the 1 of a refused set, so this shows that the session is gone after a
  // refusal as well as after a success.
  EXPECT_EQ(device.Run({"pm", "install-commit", "1"}).exitCode, 255) << "a commit ends the session";
}

std::vector<SetConflictRow> SetConflictRows() {
  // One version below the set's 3, so an accepted set is an update and a refused one leaves "2
  // alice data".
  const InstalledPackage alice2{kPackage, 2, "alice"};
  const std::vector<SetPart> set = {Base(), Split("arm.apk", "config.arm64_v8a"), Split("dpi.apk", "config.xxhdpi")};
  // The base comes first, then the splits under their split names, not under arm.apk and dpi.apk.
  const std::vector<std::string> allFiles = {"base.apk", "split_config.arm64_v8a.apk", "split_config.xxhdpi.apk"};
  // A package the device starts with has a base alone, so this is also what a refused update must
  // leave.
  const std::vector<std::string> before = {"base.apk"};
  const std::string invalid = "Failure [INSTALL_FAILED_INVALID_APK: ";
  test::TestApk testOnly = Apk(3, "alice");
  testOnly.testOnly = true;
  test::TestApk required = Apk(3, "alice");
  required.splitRequired = true;
  return {
      {"new", {}, set, {"-r"}, "Success", "3 alice no-data", allFiles, {}},
      {"an update", {alice2}, set, {"-r"}, "Success", "3 alice data", allFiles, {}},
      {"a split of another package",
       {alice2},
       {Base(), Split("dpi.apk", "config.xxhdpi", 3, "alice", "com.example.other")},
       {"-r"},
       invalid + "/data/app/vmdl1.tmp/dpi.apk package com.example.other inconsistent with " + kPackage + "]",
       "2 alice data",
       before,
       {}},
      {"a split of another version",
       {alice2},
       {Base(), Split("dpi.apk", "config.xxhdpi", 4)},
       {"-r"},
       invalid + "/data/app/vmdl1.tmp/dpi.apk version code 4 inconsistent with 3]",
       "2 alice data",
       before,
       {}},
      {"a split of another signer",
       {alice2},
       {Base(), Split("dpi.apk", "config.xxhdpi", 3, "bob")},
       {"-r"},
       invalid + "/data/app/vmdl1.tmp/dpi.apk signatures are inconsistent]",
       "2 alice data",
       before,
       {}},
      {"no base for a new package",
       {},
       {Split("arm.apk", "config.arm64_v8a"), Split("dpi.apk", "config.xxhdpi")},
       {"-r"},
       invalid + "Full install must include a base package]",
       "none",
       {},
       {}},
      // Splits join an installed version only in a session that inherits it (-p), which adb
      // install-multiple does not ask for.
      {"no base for an installed package",
       {{kPackage, 3, "alice"}},
       {Split("arm.apk", "config.arm64_v8a")},
       {"-r"},
       invalid + "Full install must include a base package]",
       "3 alice data",
       before,
       {}},
      {"the same split twice",
       {alice2},
       {Base(), Split("arm.apk", "config.arm64_v8a"), Split("arm-again.apk", "config.arm64_v8a")},
       {"-r"},
       invalid + "Split config.arm64_v8a was defined multiple times]",
       "2 alice data",
       before,
       {}},
      {"a base that requires splits, alone",
       {},
       {Base(required)},
       {"-r"},
       "Failure [INSTALL_FAILED_MISSING_SPLIT: Missing split for " + std::string(kPackage) + "]",
       "none",
       {},
       {}},
      // The device's own rules apply to the set as to one APK.
      {"a downgrade",
       {{kPackage, 5, "alice"}},
       set,
       {"-r"},
       "Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: Update version code 3 is older than current "
       "5]",
       "5 alice data",
       before,
       {}},
      {"a downgrade allowed", {{kPackage, 5, "alice"}}, set, {"-r", "-d"}, "Success", "3 alice data", allFiles, {}},
      {"another signer than installed",
       {{kPackage, 2, "bob"}},
       set,
       {"-r"},
       "Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package " + std::string(kPackage) +
           " signatures do not match previously installed version; ignoring!]",
       "2 bob data",
       before,
       {}},
      {"a test-only base",
       {},
       {Base(testOnly), Split("arm.apk", "config.arm64_v8a")},
       {"-r"},
       "Failure [INSTALL_FAILED_TEST_ONLY: installPackageLI]",
       "none",
       {},
       {}},
      {"room for the set, to the byte", {}, set, {"-r"}, "Success", "3 alice no-data", allFiles, 0},
      {"no room for the whole set", {}, set, {"-r"}, "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]", "none", {}, -1},
  };
}

INSTANTIATE_TEST_SUITE_P(Rows, SetConflicts, ::testing::ValuesIn(SetConflictRows()), test::RowName<SetConflictRow>);

// Installs a set of three, then a set of two, then a single APK, all on one device. After each
// step the files listed must be those of the last install, with no split left from the one before.
TEST_F(InstallTest, ASetAndASingleApkReplaceEachOther) {
  DeviceConfig config;
  config.recordPath = scratch_ + "/record";
  Device device(config);
  // Runs a whole session, from create through the writes to commit, and returns the commit's
  // answer.
  auto install = [&](const std::vector<std::pair<std::string, std::string>>& named) {
    const CommandResult created = device.Run({"cmd", "package", "install-create"});
    // Takes the text between the brackets, "1" from "Success: created install session [1]",
    // because this device opens more than one session.
    const std::string id =
        created.out.substr(created.out.find('[') + 1, created.out.find(']') - created.out.find('[') - 1);
    for (const auto& [name, apk] : named) {
      device.StoreFile("/data/local/tmp/" + name, 0100644, test::ReadWholeFile(apk));
      EXPECT_EQ(device.Run({"cmd", "package", "install-write", id, name, "/data/local/tmp/" + name}).exitCode, 0);
    }
    return device.Run({"cmd", "package", "install-commit", id}).out;
  };
  // The split is left unsigned like the bases it joins, and its version has to equal theirs. The
  // folder name includes the version, so config.fr of version 1 and of version 2 are separate
  // files.
  auto split = [&](const std::string& name, std::int64_t versionCode) {
    test::TestSplit testSplit;
    testSplit.package = kPackage;
    testSplit.split = name;
    testSplit.versionCode = versionCode;
    const std::string apk = Folder(name + std::to_string(versionCode)) + "/split.apk";
    EXPECT_TRUE(test::BuildApk(apk, testSplit));
    return apk;
  };
  // The same folder is expected after every install; the number at its end does not grow with
  // updates.
  const std::string folder = "package:/data/app/" + std::string(kPackage) + "-1/";

  EXPECT_EQ(
      install({{"base.apk", Build(Apk(1))}, {"de.apk", split("config.de", 1)}, {"fr.apk", split("config.fr", 1)}}),
      "Success\n");
  EXPECT_EQ(device.Run({"pm", "path", kPackage}).out,
            folder + "base.apk\n" + folder + "split_config.de.apk\n" + folder + "split_config.fr.apk\n");
  // The next version's set holds only what it brings.
  EXPECT_EQ(install({{"base.apk", Build(Apk(2))}, {"fr.apk", split("config.fr", 2)}}), "Success\n");
  EXPECT_EQ(device.Run({"pm", "path", kPackage}).out, folder + "base.apk\n" + folder + "split_config.fr.apk\n");
  EXPECT_EQ(Install(device, Build(Apk(3)), {"-r"}), "Success\n");
  EXPECT_EQ(device.Run({"pm", "path", kPackage}).out, folder + "base.apk\n");

  std::vector<std::string> held;
  for (const std::string& line : test::ReadLines(config.recordPath)) {
    if (line.rfind("installed ", 0) == 0 || line.rfind("splits ", 0) == 0) {
      held.push_back(line);
    }
  }
  // A set adds a "splits" line after its "installed" line, and the single APK adds none. "no-data"
  // stays through the replacements, because the first install began without data and replacing a
  // package does not create any.
  EXPECT_EQ(held, (std::vector<std::string>{
                      "installed com.example.sim 1 unsigned no-data",
                      "splits com.example.sim base,config.de,config.fr",
                      "installed com.example.sim 2 unsigned no-data",
                      "splits com.example.sim base,config.fr",
                      "installed com.example.sim 3 unsigned no-data",
                  }));
}

}  // namespace
}  // namespace velmora::devicesim
