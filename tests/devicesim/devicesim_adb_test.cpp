// The simulated device under Debian's real adb and aapt: each test runs its own adb server on a
// private port with a scratch HOME, and ends it and every simulator it started.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DeviceSimTestSupport.h"

namespace velmora::devicesim {
namespace {

using testing::Background;
using testing::Environment;
using testing::RunResult;

// aapt resolves the `android:` attributes of the test manifest against this package through `-I`,
// so BuildApk cannot work without it; SetUp skips the tests when the file is absent.
constexpr const char* kFrameworkRes = "/usr/share/android-framework-res/framework-res.apk";
constexpr int kAdbTimeoutMs = 30000;
constexpr int kStateTimeoutMs = 30000;

// The three components are there to tell start results apart: the activity and its alias can be
// started with `am start -n`, while the service is a class that is present in the package but must
// still be reported as a missing activity. The names are relative, so `.Worker` stands for
// `com.example.sim.Worker`.
constexpr std::string_view kManifest = R"(<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android" package="com.example.sim">
  <application android:label="Sim">
    <activity android:name=".MainActivity">
      <intent-filter>
        <action android:name="android.intent.action.MAIN"/>
        <category android:name="android.intent.category.LAUNCHER"/>
      </intent-filter>
    </activity>
    <activity-alias android:name=".Alias" android:targetActivity=".MainActivity"/>
    <service android:name=".Worker"/>
  </application>
</manifest>
)";

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// rfind with position 0 can only match at the start of the line, so it is a plain prefix test.
// Callers end the prefix with a space where one event name begins another: "install " leaves out
// "install-failed com.example.sim ...".
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, std::string_view prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) == 0) {
      found.push_back(line);
    }
  }
  return found;
}

// Splits at every single space and keeps empty fields: "a  b" gives "a", "" and "b". The `<=` lets
// a line that ends in a space yield a last empty field, and an empty line yield one empty field,
// so the count of fields is one more than the count of spaces.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t space = line.find(' ', start);
    fields.push_back(line.substr(start, space == std::string::npos ? std::string::npos : space - start));
    if (space == std::string::npos) {
      break;
    }
    start = space + 1;
  }
  return fields;
}

// One running simulator process with the paths of the two files it writes, its event record and
// its standard error. It can be moved but its address matters: tests hold a pointer into
// `simulators_`, which only stays valid while that vector does not reallocate.
struct Simulator {
  Background process;
  std::uint16_t port = 0;
  std::string record;
  std::string errors;

  std::string Serial() const { return "127.0.0.1:" + std::to_string(port); }
  // adb names an emulator after its console port, which is one below its adb port: a simulator
  // that reports port 40001 is listed as emulator-40000. Use this serial only for a simulator
  // started with `--register-emulator`; others are known by Serial().
  std::string EmulatorSerial() const { return "emulator-" + std::to_string(port - 1); }
  // Reads the file anew on each call, so a test sees the events written up to that moment.
  std::vector<std::string> Record() const { return testing::ReadLines(record); }
};

class AdbDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GoogleTest runs TearDown even after a skip here, which is why TearDown checks
    // `serverStarted_` and `scratch_` before it uses them.
    if (!testing::InPath("adb") || !testing::InPath("aapt") || !std::filesystem::exists(kFrameworkRes)) {
      GTEST_SKIP() << "needs adb and aapt in PATH and " << kFrameworkRes
                   << " (Debian packages adb, aapt, android-framework-res)";
    }
    scratch_ = testing::MakeScratchFolder();
    ASSERT_FALSE(scratch_.empty());
    home_ = scratch_ + "/home";
    std::filesystem::create_directories(home_);
    serverPort_ = testing::FreeLoopbackPort();
    RunResult started = Adb({"start-server"});
    // Set before the exit code is checked: a start that fails or times out may still leave a
    // server behind, and TearDown must then try to end it.
    serverStarted_ = true;
    ASSERT_EQ(started.exitCode, 0) << started.All();
  }

  void TearDown() override {
    // Simulators go first, while the server still runs, and the scratch folder goes last because
    // their error files, read for the failure message, lie in it. A simulator that a test has
    // stopped itself must be taken out of `simulators_` before this point, or it is stopped a
    // second time and its result is checked again.
    for (Simulator& simulator : simulators_) {
      EXPECT_EQ(simulator.process.Stop(10000), 0) << "the simulator did not end cleanly on SIGTERM:\n"
                                                  << testing::ReadWholeFile(simulator.errors);
    }
    simulators_.clear();
    if (serverStarted_) {
      Adb({"kill-server"}, 20000);
    }
    if (!scratch_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(scratch_, ignored);
    }
  }

  // Every adb call of the fixture goes through here, so that it reaches the private server and
  // keeps its keys under the scratch HOME. The port and home must be set before the first call. A
  // time-out is recorded as a failure but does not end the test; the caller still gets the result
  // and checks the exit code itself.
  RunResult Adb(std::vector<std::string> args, int timeoutMs = kAdbTimeoutMs) {
    args.insert(args.begin(), "adb");
    Environment environment = {{"HOME", home_}, {"ANDROID_ADB_SERVER_PORT", std::to_string(serverPort_)}};
    RunResult result = testing::Run(args, environment, timeoutMs);
    EXPECT_FALSE(result.timedOut) << args[1] << " did not end within " << timeoutMs << " ms";
    return result;
  }

  // Starts a simulator with `args` and reads the port it reports; null (with a failure) if not.
  Simulator* StartSimulator(std::vector<std::string> args) {
    // The number comes from the count of simulators already kept, so the first gets sim1.record,
    // sim1.stderr and sim1-apks and the second sim2.*; that keeps the records of two simulators in
    // one test apart.
    const std::string name = scratch_ + "/sim" + std::to_string(simulators_.size() + 1);
    Simulator simulator;
    simulator.record = name + ".record";
    simulator.errors = name + ".stderr";
    // `--exit-after-seconds` bounds the life of a simulator whose test dies before TearDown. The
    // caller's `args` come after the common ones.
    std::vector<std::string> argv = {VELMORA_DEVICESIM, "--record", simulator.record, "--apk-dir", name + "-apks",
                                     "--exit-after-seconds", "240"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::optional<Background> process = Background::Start(argv, simulator.errors);
    if (!process) {
      ADD_FAILURE() << "cannot start " << VELMORA_DEVICESIM;
      return nullptr;
    }
    simulator.process = std::move(*process);
    // The first line of output is the sign that the simulator has a port: "port 40001" gives 40001
    // from the sixth character on. Until it is read, neither form of the serial can be built.
    std::optional<std::string> line = simulator.process.ReadLine(10000);
    if (!line || line->rfind("port ", 0) != 0) {
      ADD_FAILURE() << "no port line from the simulator: " << line.value_or("(nothing)") << "\n"
                    << testing::ReadWholeFile(simulator.errors);
      return nullptr;
    }
    simulator.port = static_cast<std::uint16_t>(std::stoul(line->substr(5)));
    simulators_.push_back(std::move(simulator));
    // The pointer goes into the vector, so a later call may leave it dangling if the vector has to
    // grow. A test therefore reserves room for all its simulators before it starts the first one.
    return &simulators_.back();
  }

  // Whether `adb devices` lists `serial` in `state` (or lists it not at all, for an empty state)
  // before the time-out.
  bool WaitForState(const std::string& serial, const std::string& state, std::string& lastListing) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStateTimeoutMs);
    // The body runs at least once, and `lastListing` holds the latest output for the caller's
    // failure message. Each round is a full adb run with its own time-out, so the wait can go past
    // the deadline by the length of one run.
    do {
      lastListing = Adb({"devices"}).out;
      bool listed = Contains(lastListing, serial + "\t");
      if (state.empty() ? !listed : Contains(lastListing, serial + "\t" + state + "\n")) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  // `adb connect` and the wait until the device is usable; the serial.
  std::string Connect(const Simulator& simulator) {
    RunResult connected = Adb({"connect", simulator.Serial()});
    // adb can report a successful connection before the device has finished its handshake, so the
    // text alone is not enough and the listing is polled as well. Both checks are non-fatal: the
    // serial comes back even if they fail. A device expected to stay unauthorized cannot use this
    // method.
    EXPECT_TRUE(Contains(connected.out, "connected to " + simulator.Serial())) << connected.All();
    std::string listing;
    EXPECT_TRUE(WaitForState(simulator.Serial(), "device", listing)) << listing;
    return simulator.Serial();
  }

  // An APK of the test manifest, built with the real aapt; `assetBytes` of incompressible data
  // make it as large as wanted.
  std::string BuildApk(const std::string& name, std::size_t assetBytes = 0) {
    const std::string folder = scratch_ + "/" + name;
    std::filesystem::create_directories(folder);
    testing::WriteWholeFile(folder + "/AndroidManifest.xml", std::string(kManifest));
    const std::string apk = folder + "/" + name + ".apk";
    std::vector<std::string> argv = {"aapt", "package", "-f", "-M", folder + "/AndroidManifest.xml",
                                     "-I", kFrameworkRes, "-F", apk};
    if (assetBytes > 0) {
      std::filesystem::create_directories(folder + "/assets");
      // The fixed seed gives the same bytes on every run. Random bytes hardly compress, and `-0
      // bin` further tells aapt to store files with that extension uncompressed, so the APK is at
      // least about as large as `assetBytes`.
      std::mt19937 random(7);
      std::string blob(assetBytes, '\0');
      for (char& c : blob) {
        c = static_cast<char>(random() & 0xFFu);
      }
      testing::WriteWholeFile(folder + "/assets/blob.bin", blob);
      argv.insert(argv.end(), {"-0", "bin", "-A", folder + "/assets"});
    }
    RunResult built = testing::Run(argv, {}, kAdbTimeoutMs);
    EXPECT_EQ(built.exitCode, 0) << built.All();
    return apk;
  }

  // The single `install` line of the record, checked against the APK: size, and the saved copy.
  void ExpectInstalledCopy(const Simulator& simulator, const std::string& apk) {
    // The record line has five fields: the word install, the package, the size in bytes, a
    // 64-character value and the path of the saved copy. Only the length of the fourth is checked.
    // Since the line is split at spaces, the path must not contain one. Exactly one install is
    // expected, so call this once per simulator, after its first successful install.
    std::vector<std::string> installs = LinesStartingWith(simulator.Record(), "install ");
    ASSERT_EQ(installs.size(), 1u) << testing::ReadWholeFile(simulator.record);
    std::vector<std::string> fields = Fields(installs[0]);
    ASSERT_EQ(fields.size(), 5u) << installs[0];
    EXPECT_EQ(fields[1], "com.example.sim");
    const std::string original = testing::ReadWholeFile(apk);
    EXPECT_EQ(fields[2], std::to_string(original.size()));
    EXPECT_EQ(fields[3].size(), 64u);
    // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not two whole
    // APKs, which may be megabytes of binary data.
    EXPECT_TRUE(testing::ReadWholeFile(fields[4]) == original) << "the saved copy differs from " << apk;
  }

  std::string scratch_;
  std::string home_;
  std::uint16_t serverPort_ = 0;
  bool serverStarted_ = false;
  std::vector<Simulator> simulators_;
};

// One way adb can talk to a device, chosen by the features the simulator announces, with the
// traces that way must leave. `name` becomes part of the test name, where GoogleTest allows only
// letters, digits and underscores, so it cannot simply repeat the comma-separated `features`.
struct FeatureSet {
  const char* name;
  const char* features;
  const char* performing;   // what adb says it does
  const char* openedAs;     // how the install reaches the device: the start of its service name
  const char* command;      // and what the name goes on with
  // Whether the shell protocol keeps standard error apart and carries the exit code. Without it
  // both streams arrive as standard output and the exit code of the remote command is lost.
  bool shellV2;
};

// GoogleTest finds this overload by argument lookup and uses it to show the parameter; otherwise
// it would print the raw bytes of the struct, which are mostly pointers.
void PrintTo(const FeatureSet& set, std::ostream* out) { *out << set.features; }

class FeatureSetTest : public AdbDeviceTest, public ::testing::WithParamInterface<FeatureSet> {};

TEST_P(FeatureSetTest, InstallsAndStartsLikeAPhone) {
  const FeatureSet& set = GetParam();
  // StartSimulator returns a pointer into this vector; see the reserve(2) in the tests with two
  // simulators, where growth would break the first pointer.
  simulators_.reserve(1);
  Simulator* simulator = StartSimulator({"--features", set.features});
  ASSERT_NE(simulator, nullptr);
  const std::string serial = Connect(*simulator);
  const std::string apk = BuildApk("small");

  RunResult installed = Adb({"-s", serial, "install", "-r", apk});
  EXPECT_TRUE(Contains(installed.out, set.performing)) << installed.All();
  EXPECT_TRUE(Contains(installed.out, "Success")) << installed.All();
  ExpectInstalledCopy(*simulator, apk);
  // The start of the service name alone is too wide: "shell,v2," fits any command adb runs through
  // that shell, not just the install. Lines without `command` are dropped, and exactly one must
  // remain, which shows that adb took the expected path and took it once.
  std::vector<std::string> opened = LinesStartingWith(simulator->Record(), std::string("open ") + set.openedAs);
  std::erase_if(opened, [&](const std::string& line) { return !Contains(line, set.command); });
  EXPECT_EQ(opened.size(), 1u) << testing::ReadWholeFile(simulator->record);

  RunResult started = Adb({"-s", serial, "shell", "am", "start", "-n", "com.example.sim/.MainActivity"});
  EXPECT_TRUE(Contains(started.out, "Starting: Intent { cmp=com.example.sim/.MainActivity }\n")) << started.All();
  EXPECT_FALSE(Contains(started.All(), "Error")) << started.All();

  // The full class name goes in, and the answer shows it shortened to `.Alias`, because it begins
  // with the package name. The alias must be found under its own name, not that of its target
  // activity.
  RunResult alias = Adb({"-s", serial, "shell", "am", "start", "-n", "com.example.sim/com.example.sim.Alias"});
  EXPECT_TRUE(Contains(alias.out, "Starting: Intent { cmp=com.example.sim/.Alias }\n")) << alias.All();
  EXPECT_FALSE(Contains(alias.All(), "Error")) << alias.All();

  // A service is no activity; Android still prints the Starting line first.
  RunResult missing = Adb({"-s", serial, "shell", "am", "start", "-n", "com.example.sim/.Worker"});
  // Where the error text lands depends on the shell protocol, while the Starting line comes on
  // standard output in both cases.
  const std::string& errors = set.shellV2 ? missing.err : missing.out;
  EXPECT_TRUE(Contains(missing.out, "Starting: Intent { cmp=com.example.sim/.Worker }\n")) << missing.All();
  EXPECT_TRUE(Contains(errors, "Error type 3\nError: Activity class {com.example.sim/com.example.sim.Worker} "
                               "does not exist.\n"))
      << missing.All();
  if (set.shellV2) {
    EXPECT_EQ(missing.exitCode, 0) << "am exits 0 even when the class does not exist";
  }

  RunResult otherPackage = Adb({"-s", serial, "shell", "am", "start", "-n", "org.absent/.MainActivity"});
  EXPECT_TRUE(Contains(otherPackage.All(), "Error: Activity class {org.absent/org.absent.MainActivity} does not exist."))
      << otherPackage.All();

  // Comparing the whole list checks order and count too: four calls, four lines. Each holds the
  // component as it was typed, the verdict, and the component with its class name written out, so
  // `.Worker` becomes `com.example.sim.Worker` in the last field.
  EXPECT_EQ(LinesStartingWith(simulator->Record(), "start "),
            (std::vector<std::string>{
                "start com.example.sim/.MainActivity ok com.example.sim/com.example.sim.MainActivity",
                "start com.example.sim/com.example.sim.Alias ok com.example.sim/com.example.sim.Alias",
                "start com.example.sim/.Worker missing com.example.sim/com.example.sim.Worker",
                "start org.absent/.MainActivity missing org.absent/org.absent.MainActivity"}));
}

// The rows differ in how the APK travels. Without `cmd` adb pushes it to /data/local/tmp and then
// runs pm on that path; with `cmd` it streams the file in one service, where `-S` announces its
// size. `abb_exec` replaces the `exec:cmd` service for the same stream.
INSTANTIATE_TEST_SUITE_P(
    AdbPaths, FeatureSetTest,
    ::testing::Values(
        FeatureSet{"none", "none", "Performing Push Install", "shell:pm",
                   "pm 'install' '-r' '/data/local/tmp/small.apk'", false},
        // adb passes its own TERM on: the options between "v2," and the command vary.
        FeatureSet{"shell_v2", "shell_v2", "Performing Push Install", "shell,v2,",
                   ":pm 'install' '-r' '/data/local/tmp/small.apk'", true},
        FeatureSet{"cmd_shell_v2", "cmd,shell_v2", "Performing Streamed Install", "exec:cmd package", " -S ", true},
        FeatureSet{"cmd_shell_v2_abb_exec", "cmd,shell_v2,abb_exec", "Performing Streamed Install", "abb_exec:package",
                   "package install -r -S ", true}),
    [](const ::testing::TestParamInfo<FeatureSet>& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(AdbDeviceTest, ChosenFailureReachesAdbInBothInstallPaths) {
  const std::string failure =
      "INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.example.sim signatures do not match previously installed "
      "version; ignoring!";
  const std::string apk = BuildApk("refused");
  struct Case {
    const char* features;
    bool streamed;
  };
  simulators_.reserve(2);
  // Both simulators run side by side until TearDown, so the second round has two devices on the
  // server and every command must name its serial.
  for (const Case& c : {Case{"none", false}, Case{"cmd,shell_v2", true}}) {
    SCOPED_TRACE(c.features);
    Simulator* simulator = StartSimulator({"--features", c.features, "--install-failure", failure});
    ASSERT_NE(simulator, nullptr);
    const std::string serial = Connect(*simulator);
    RunResult installed = Adb({"-s", serial, "install", "-r", apk});
    // A streamed install's failure comes on standard error, a push install's on standard output.
    const std::string& text = c.streamed ? installed.err : installed.out;
    EXPECT_TRUE(Contains(text, "Failure [" + failure + "]")) << installed.All();
    EXPECT_FALSE(Contains(installed.All(), "Success")) << installed.All();
    if (c.streamed) {
      EXPECT_TRUE(Contains(installed.err, "adb: failed to install " + apk + ": ")) << installed.All();
    }
    std::vector<std::string> failed = LinesStartingWith(simulator->Record(), "install-failed com.example.sim ");
    EXPECT_EQ(failed.size(), 1u) << testing::ReadWholeFile(simulator->record);
    // A refused install must leave only its install-failed line; the space in the prefix keeps
    // that line from counting here.
    EXPECT_TRUE(LinesStartingWith(simulator->Record(), "install ").empty());

    RunResult started = Adb({"-s", serial, "shell", "am", "start", "-n", "com.example.sim/.MainActivity"});
    EXPECT_TRUE(Contains(started.All(), "Error type 3")) << "a refused package is not installed: " << started.All();
  }
}

TEST_F(AdbDeviceTest, TenMegabyteApkInBothInstallPaths) {
  // One APK serves both rounds. The asset alone is 10,000,000 bytes, and the manifest and archive
  // headers push the file above that, which the next check confirms before the slow transfers
  // start.
  const std::string apk = BuildApk("large", 10 * 1000 * 1000);
  ASSERT_GT(std::filesystem::file_size(apk), 10'000'000u);
  simulators_.reserve(2);
  for (const char* features : {"none", "cmd,shell_v2"}) {
    SCOPED_TRACE(features);
    Simulator* simulator = StartSimulator({"--features", features});
    ASSERT_NE(simulator, nullptr);
    const std::string serial = Connect(*simulator);
    RunResult installed = Adb({"-s", serial, "install", "-r", apk}, 120000);
    EXPECT_TRUE(Contains(installed.out, "Success")) << installed.All();
    ExpectInstalledCopy(*simulator, apk);
  }
}

TEST_F(AdbDeviceTest, OfflineAndUnauthorizedDevicesAreListedSo) {
  // `unauthorized` is read again after the second simulator has been added, so the vector must not
  // move its elements in between.
  simulators_.reserve(2);
  Simulator* unauthorized = StartSimulator({"--unauthorized"});
  ASSERT_NE(unauthorized, nullptr);
  RunResult connected = Adb({"connect", unauthorized->Serial()});
  EXPECT_TRUE(Contains(connected.All(), "failed to authenticate")) << connected.All();
  std::string listing;
  EXPECT_TRUE(WaitForState(unauthorized->Serial(), "unauthorized", listing)) << listing;

  // `adb connect` waits 10 s for a handshake that never comes; an emulator-style registration
  // lists the device at once.
  Simulator* offline = StartSimulator({"--offline", "--register-emulator", std::to_string(serverPort_)});
  ASSERT_NE(offline, nullptr);
  EXPECT_TRUE(WaitForState(offline->EmulatorSerial(), "offline", listing)) << listing;

  // An offline device accepts no command, so adb itself has to fail and no echo may come back.
  RunResult refused = Adb({"-s", offline->EmulatorSerial(), "shell", "echo", "hi"});
  EXPECT_NE(refused.exitCode, 0) << refused.All();
  EXPECT_FALSE(Contains(refused.out, "hi"));
  // Any number of auth lines from one up will do, as adb may answer the challenge with more than
  // one key. The offline device must have no connect line at all, since its handshake never gets
  // that far.
  EXPECT_TRUE(LinesStartingWith(unauthorized->Record(), "auth").size() >= 1u);
  EXPECT_TRUE(LinesStartingWith(offline->Record(), "connect").empty());
}

TEST_F(AdbDeviceTest, EmulatorRegistrationListsItUntilItStops) {
  simulators_.reserve(1);
  Simulator* simulator =
      StartSimulator({"--register-emulator", std::to_string(serverPort_), "--model", "Velmora_Test_Model"});
  ASSERT_NE(simulator, nullptr);
  const std::string serial = simulator->EmulatorSerial();
  std::string listing;
  ASSERT_TRUE(WaitForState(serial, "device", listing)) << listing;

  RunResult longListing = Adb({"devices", "-l"});
  EXPECT_TRUE(Contains(longListing.out, "model:Velmora_Test_Model")) << longListing.All();
  RunResult model = Adb({"-s", serial, "shell", "getprop", "ro.product.model"});
  EXPECT_EQ(model.out, "Velmora_Test_Model\n") << model.All();

  EXPECT_EQ(simulator->process.Stop(10000), 0);
  // The empty state asks WaitForState for the opposite: it succeeds once the serial is gone from
  // the listing.
  EXPECT_TRUE(WaitForState(serial, "", listing)) << "still listed after the simulator ended:\n" << listing;
  // The simulator has already been stopped and its exit code checked, so it is removed here to
  // keep TearDown from stopping it again. `simulator` dangles from this line on.
  simulators_.clear();
}

// Without adb: what the program itself promises.
TEST(DeviceSimProgram, RefusesAdbsEmulatorPorts) {
  // Both ends of the refused range and a port inside it. Should a port be accepted by mistake, the
  // program ends after 5 seconds with a different exit code, so the test fails without hanging.
  for (const char* port : {"5555", "5570", "5585"}) {
    RunResult refused = testing::Run({VELMORA_DEVICESIM, "--port", port, "--exit-after-seconds", "5"}, {}, 20000);
    EXPECT_EQ(refused.exitCode, 2) << port;
    EXPECT_TRUE(refused.out.empty()) << refused.out;
    EXPECT_TRUE(Contains(refused.err, "5555-5585")) << refused.err;
  }
}

TEST(DeviceSimProgram, EndsByItselfAtItsSafetyTime) {
  // The time-out of 30 seconds is far above the 1 second asked for, so only a program that ignores
  // its limit runs into it. The port line shows that it had really started before it ended.
  RunResult ended = testing::Run({VELMORA_DEVICESIM, "--exit-after-seconds", "1"}, {}, 30000);
  EXPECT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(ended.out.rfind("port ", 0), 0u) << ended.out;
}

}  // namespace
}  // namespace velmora::devicesim
