// What the simulator decides about an install, without adb: APKs built with the real aapt (and
// signed at test time, with a stand-in signature or a real certificate), judged against the
// device's state through `pm install` as a push install reaches it; and how long the installed
// app's process runs once started.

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

constexpr int kToolTimeoutMs = 30000;
constexpr const char* kPackage = "com.example.sim";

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

test::TestApk Targeting(int sdk) {
  test::TestApk testApk = Apk(1);
  testApk.targetSdk = sdk;
  return testApk;
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = test::ApkToolsUnavailable(); !why.empty()) GTEST_SKIP() << why;
  }

  std::string Folder(const std::string& name) {
    const std::string folder = scratch_ + "/" + name;
    std::filesystem::create_directories(folder);
    return folder;
  }

  // An APK of `testApk` in the test package, built once per distinct testApk.
  std::string Build(test::TestApk testApk) {
    testApk.package = kPackage;
    const std::string name = "v" + std::to_string(testApk.versionCode.value_or(0)) + "-" +
                             (testApk.signer.empty() ? "u" : testApk.signer) + (testApk.testOnly ? "-t" : "") +
                             (testApk.targetSdk ? "-sdk" + std::to_string(*testApk.targetSdk) : "");
    const std::string apk = scratch_ + "/" + name + "/" + name + ".apk";
    if (std::filesystem::exists(apk)) {
      return apk;
    }
    EXPECT_TRUE(test::BuildApk(apk, testApk)) << name;
    return apk;
  }

  // `pm install OPTIONS PATH` of the APK pushed to the device first; the answer.
  static std::string Install(Device& device, const std::string& apk, std::vector<std::string> options) {
    const std::string path = "/data/local/tmp/app.apk";
    device.StoreFile(path, 0100644, test::ReadWholeFile(apk));
    options.insert(options.begin(), {"pm", "install"});
    options.push_back(path);
    CommandResult result = device.Run(options);
    return result.out + result.err;
  }

  test::ScratchFolder folder_{"devicesim"};
  std::string scratch_ = folder_.Text();
};

// The record's last `installed` line for the test package, or "gone" after an `uninstalled`.
std::string Holding(const std::string& recordPath) {
  std::string holding = "none";
  for (const std::string& line : test::ReadLines(recordPath)) {
    if (line.rfind(std::string("installed ") + kPackage + " ", 0) == 0) {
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
  std::vector<InstalledPackage> installed;
  std::optional<int> minTargetSdk;
  std::optional<std::uint64_t> freeSpace;
  bool requireSignatures;
  test::TestApk apk;
  std::vector<std::string> options;
  std::string answer;
  std::string holding;  // what the device holds afterwards: "VERSIONCODE SIGNER data|no-data"
};

void PrintTo(const ConflictRow& row, std::ostream* out) { *out << row.name; }

class InstallConflicts : public InstallTest, public ::testing::WithParamInterface<ConflictRow> {};

TEST_P(InstallConflicts, AreAnsweredAsAndroidDoes) {
  const ConflictRow& row = GetParam();
  DeviceConfig config;
  config.recordPath = scratch_ + "/record";
  config.installed = row.installed;
  config.minTargetSdk = row.minTargetSdk;
  config.freeSpace = row.freeSpace;
  config.requireSignatures = row.requireSignatures;
  Device device(config);
  EXPECT_EQ(Install(device, Build(row.apk), row.options), row.answer);
  std::string holding = Holding(config.recordPath);
  EXPECT_EQ(holding, row.holding == "none" ? row.holding : std::string(kPackage) + " " + row.holding)
      << test::ReadWholeFile(config.recordPath);
}

std::vector<ConflictRow> ConflictRows() {
  const InstalledPackage alice40{kPackage, 40, "alice"};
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

INSTANTIATE_TEST_SUITE_P(Rows, InstallConflicts, ::testing::ValuesIn(ConflictRows()), test::RowName<ConflictRow>);

TEST_F(InstallTest, ReplaceKeepsDataUninstallLosesIt) {
  DeviceConfig config;
  config.recordPath = scratch_ + "/record";
  config.installed = {{kPackage, 40, "alice"}};
  Device device(config);
  const std::string apk = Build(Apk(41, "alice"));

  EXPECT_EQ(Install(device, apk, {"-r"}), "Success\n");
  CommandResult uninstalled = device.Run({"cmd", "package", "uninstall", kPackage});
  EXPECT_EQ(uninstalled.out, "Success\n");
  CommandResult again = device.Run({"pm", "uninstall", kPackage});
  EXPECT_EQ(again.out, "Failure [not installed for 0]\n");
  EXPECT_NE(again.exitCode, 0);
  EXPECT_EQ(device.Run({"pm", "list", "packages"}).out, "");
  EXPECT_EQ(Install(device, apk, {}), "Success\n");
  EXPECT_EQ(device.Run({"pm", "list", "packages"}).out, std::string("package:") + kPackage + "\n");

  std::vector<std::string> state;
  for (const std::string& line : test::ReadLines(config.recordPath)) {
    if (line.rfind("installed ", 0) == 0 || line.rfind("uninstalled ", 0) == 0 ||
        line.rfind("install-options ", 0) == 0) {
      state.push_back(line);
    }
  }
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
  bool stops;
};

void PrintTo(const StopRow& row, std::ostream* out) { *out << row.name; }

class AppStops : public InstallTest, public ::testing::WithParamInterface<StopRow> {};

TEST_P(AppStops, EndItsProcessAndTakeItFromTheFront) {
  Device device(DeviceConfig{});
  ASSERT_EQ(Install(device, Build(Apk(1)), {}), "Success\n");
  device.StoreFile("/data/local/tmp/update.apk", 0100644, test::ReadWholeFile(Build(Apk(2))));
  auto pidof = [&] {
    const CommandResult result = device.Run({"pidof", kPackage});
    return result.out + "status " + std::to_string(result.exitCode);
  };
  const std::vector<std::string> start = {"am", "start", "-n", std::string(kPackage) + "/.MainActivity"};
  const std::string inFront = "Warning: Activity not started, its current task has been brought to the front\n";

  EXPECT_EQ(pidof(), "status 1");
  EXPECT_EQ(device.Run(start).err, "");
  EXPECT_EQ(pidof(), "10000\nstatus 0");
  EXPECT_EQ(device.Run(start).err, inFront);
  EXPECT_EQ(pidof(), "10000\nstatus 0") << "a running app keeps its process";

  EXPECT_EQ(device.Run(GetParam().command).exitCode, 0);
  const bool stops = GetParam().stops;
  EXPECT_EQ(pidof(), stops ? "status 1" : "10000\nstatus 0");
  if (device.Run({"pm", "path", kPackage}).exitCode != 0) {
    ASSERT_EQ(device.Run({"pm", "install", "/data/local/tmp/update.apk"}).exitCode, 0) << "installed again to start";
  }
  EXPECT_EQ(device.Run(start).err, stops ? "" : inFront);
  EXPECT_EQ(pidof(), stops ? "10001\nstatus 0" : "10000\nstatus 0") << "PIDs are never reused";
}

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
  EXPECT_TRUE(test::AddToApk(stored, "META-INF/VELMORA.SIG", "bob.release-2\r\nanything after the first line\n",
                             {"-0", "SIG"}));
  EXPECT_EQ(JudgeSigner(stored), "bob.release-2");
  const std::string spaced = Build(Apk(3));
  EXPECT_TRUE(test::AddToApk(spaced, "META-INF/VELMORA.SIG", "not a name\n"));
  EXPECT_EQ(JudgeSigner(spaced), "unsigned");
  const std::string notZip = scratch_ + "/not.apk";
  test::WriteWholeFile(notZip, std::string(100, 'P'));
  EXPECT_EQ(JudgeSigner(notZip), "unsigned");
  EXPECT_EQ(JudgeSigner(scratch_ + "/missing.apk"), "unsigned");

  if (!test::InPath("openssl")) {
    GTEST_SKIP() << "needs openssl in PATH for real signature blocks";
  }
  // A v1 signature block as jar signing makes it: PKCS#7 SignedData carrying the certificate.
  auto makeKey = [&](const std::string& name) {
    const std::string folder = Folder(name);
    test::RunResult made =
        test::Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-subj", "/CN=" + name, "-days", "2", "-keyout", folder + "/key.pem", "-out", folder + "/cert.pem"},
                  {}, kToolTimeoutMs);
    EXPECT_EQ(made.exitCode, 0) << made.All();
    test::RunResult der =
        test::Run({"openssl", "x509", "-in", folder + "/cert.pem", "-outform", "DER"}, {}, kToolTimeoutMs);
    Sha256 sha;
    sha.Update(der.out);
    return std::make_pair(folder, "cert:" + sha.FinishHex());
  };
  int blocks = 0;
  auto sign = [&](const std::string& apk, const std::string& keyFolder, const std::string& blockName) {
    const std::string block = keyFolder + "/" + std::to_string(++blocks) + ".p7";
    test::RunResult signedBlock =
        test::Run({"openssl", "cms", "-sign", "-binary", "-noattr", "-outform", "DER", "-signer",
                   keyFolder + "/cert.pem", "-inkey", keyFolder + "/key.pem", "-in", apk, "-out", block},
                  {}, kToolTimeoutMs);
    ASSERT_EQ(signedBlock.exitCode, 0) << signedBlock.All();
    EXPECT_TRUE(test::AddToApk(apk, "META-INF/" + blockName, test::ReadWholeFile(block)));
  };
  const auto [keyA, signerA] = makeKey("a");
  const auto [keyB, signerB] = makeKey("b");
  const std::string first = Build(Apk(10));
  const std::string second = Build(Apk(11));
  const std::string other = Build(Apk(12));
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

}  // namespace
}  // namespace velmora::devicesim
