// The simulated device under Debian's real adb and aapt: each test runs its own adb server on a
// private port with a scratch HOME, and ends it and every simulator it started.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Socket.h"
#include "tests/support/Files.h"
#include "tests/support/RowName.h"
#include "tests/support/posix/Apk.h"
#include "tests/support/posix/RunProgram.h"

namespace velmora::devicesim {
namespace {

using test::Background;
using test::Environment;
using test::RunResult;

// Bound for a single adb command unless the caller passes another; kStateTimeoutMs instead bounds
// the whole polling loop in WaitForState, which runs many such commands.
constexpr int kAdbTimeoutMs = 30000;
constexpr int kStateTimeoutMs = 30000;

// The test APK: a launcher activity, an alias of it that is no launcher, and a service.
test::TestApk SimApk() {
  test::TestApk testApk;
  testApk.package = "com.example.sim";
  // Tests that depend on versions set the code themselves: the install-multiple test gives this
  // APK version 1 so that it agrees with its splits.
  testApk.versionCode.reset();
  testApk.more = R"(<activity-alias android:name=".Alias" android:targetActivity=".MainActivity"/>
    <service android:name=".Worker"/>)";
  return testApk;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Callers usually end the prefix with a space, because record words share beginnings: "install "
// leaves out "install-options ", "install-failed " and "installed " lines.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, std::string_view prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) == 0) {
      found.push_back(line);
    }
  }
  return found;
}

// Splits at each single space without merging runs, so a doubled space gives an empty field and
// the count checks in the tests notice it. An empty line gives one empty field, not none.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // The test is <= so that a line ending in a space still yields its last, empty field: "a " has
  // start 2 equal to its size, and substr(2) is the empty string.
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

// One running simulator with the paths of its two output files. It owns its process handle and is
// moved into the fixture's simulators_, which TearDown stops.
struct Simulator {
  Background process;
  std::uint16_t port = 0;
  std::string record;
  std::string errors;

  std::string Serial() const { return "127.0.0.1:" + std::to_string(port); }
  // adb names an emulator by its console port, which lies one below the port adb talks to. A
  // simulator on port 40001 is therefore listed as emulator-40000.
  std::string EmulatorSerial() const { return "emulator-" + std::to_string(port - 1); }
  // Reads the file afresh on each call, so a test sees lines added since its last look; a vector
  // kept from an earlier call does not grow.
  std::vector<std::string> Record() const { return test::ReadLines(record); }
};

// Gives each test its own adb server, home folder and simulators, so that it neither sees devices
// on the developer's server nor touches the user's adb keys. SetUp starts the server, tests add
// simulators through StartSimulator and talk to them through Adb, and TearDown stops the
// simulators before the server. Checks inside the helpers are mostly non-fatal, so a test must
// itself look at a returned null pointer before using it.
class AdbDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once. TearDown still runs after a skip, but finds no
    // simulators and serverStarted_ false, so it calls no adb.
    if (!test::InPath("adb")) GTEST_SKIP() << "needs adb in PATH (Debian package adb)";
    if (const std::string why = test::ApkToolsUnavailable(); !why.empty()) GTEST_SKIP() << why;
    home_ = scratch_ + "/home";
    // The folder has to exist before the first adb command, since adb keeps its key pair under
    // HOME.
    std::filesystem::create_directories(home_);
    serverPort_ = devicesim::UnclaimedLoopbackPort();
    ASSERT_NE(serverPort_, 0);
    RunResult started = Adb({"start-server"});
    // Set before the check of the exit code, because a failed ASSERT leaves SetUp here. TearDown
    // then still sends kill-server to a server that came up although the command reported failure.
    serverStarted_ = true;
    ASSERT_EQ(started.exitCode, 0) << started.All();
  }

  void TearDown() override {
    for (Simulator& simulator : simulators_) {
      // The simulators go first, while the server is still there, and each must end with status 0.
      // A test that has stopped one itself must remove it from simulators_ so that it is not
      // stopped a second time.
      EXPECT_EQ(simulator.process.Stop(10000), 0) << "the simulator did not end cleanly on SIGTERM:\n"
                                                  << test::ReadWholeFile(simulator.errors);
    }
    simulators_.clear();
    if (serverStarted_) {
      Adb({"kill-server"}, 20000);
    }
  }

  RunResult Adb(std::vector<std::string> args, int timeoutMs = kAdbTimeoutMs) {
    args.insert(args.begin(), "adb");
    // Both variables go to each command. Without the port, adb would talk to the default server;
    // without HOME, it would use the keys of the user running the tests.
    Environment environment = {{"HOME", home_}, {"ANDROID_ADB_SERVER_PORT", std::to_string(serverPort_)}};
    RunResult result = test::Run(args, environment, timeoutMs);
    // A time-out is recorded as a non-fatal failure and the result is still returned, so callers
    // go on to check its output. args[1] is the word after "adb", which is "-s" for commands aimed
    // at one device.
    EXPECT_FALSE(result.timedOut) << args[1] << " did not end within " << timeoutMs << " ms";
    return result;
  }

  // Starts a simulator with `args` and reads the port it reports; null (with a failure) if not.
  Simulator* StartSimulator(std::vector<std::string> args) {
    // The number comes from the count of simulators already held, so the first gets sim1.record,
    // sim1.stderr and sim1-apks, the second sim2 and so on. Files of two simulators in one test
    // stay apart.
    const std::string name = scratch_ + "/sim" + std::to_string(simulators_.size() + 1);
    Simulator simulator;
    simulator.record = name + ".record";
    simulator.errors = name + ".stderr";
    // The 240 seconds are a backstop: the simulator ends by itself if the test process dies before
    // TearDown. The caller's options are appended after these common ones.
    std::vector<std::string> argv = {VELMORA_DEVICESIM,      "--record", simulator.record, "--apk-dir", name + "-apks",
                                     "--exit-after-seconds", "240"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::optional<Background> process = Background::Start(argv, simulator.errors);
    if (!process) {
      ADD_FAILURE() << "cannot start " << VELMORA_DEVICESIM;
      return nullptr;
    }
    simulator.process = std::move(*process);
    // The simulator chooses its port and reports it as its first line of output. Waiting for that
    // line also tells that it is up, so no separate delay is needed before adb connects.
    std::optional<std::string> line = simulator.process.ReadLine(10000);
    if (!line || line->rfind("port ", 0) != 0) {
      ADD_FAILURE() << "no port line from the simulator: " << line.value_or("(nothing)") << "\n"
                    << test::ReadWholeFile(simulator.errors);
      return nullptr;
    }
    // Skips the five characters of "port ", so "port 40001" gives 40001.
    simulator.port = static_cast<std::uint16_t>(std::stoul(line->substr(5)));
    simulators_.push_back(std::move(simulator));
    // The pointer refers to an element of simulators_, and a later push_back that reallocates
    // would leave it dangling. Tests therefore reserve room for the number they will start before
    // the first call.
    return &simulators_.back();
  }

  // Whether `adb devices` lists `serial` in `state` (or lists it not at all, for an empty state)
  // before the time-out.
  bool WaitForState(const std::string& serial, const std::string& state, std::string& lastListing) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStateTimeoutMs);
    do {
      lastListing = Adb({"devices"}).out;
      bool listed = Contains(lastListing, serial + "\t");
      if (state.empty() ? !listed : Contains(lastListing, serial + "\t" + state + "\n")) {
        return true;
      }
      // The listing is taken before the deadline is looked at, so there is at least one try.
      // lastListing keeps the final one, which callers print when the wait fails.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  // `adb connect` and the wait until the device is usable; the serial.
  std::string Connect(const Simulator& simulator) {
    // The answer to connect does not by itself show the state that later commands need, so the
    // listing is polled until it says "device".
    RunResult connected = Adb({"connect", simulator.Serial()});
    EXPECT_TRUE(Contains(connected.out, "connected to " + simulator.Serial())) << connected.All();
    std::string listing;
    EXPECT_TRUE(WaitForState(simulator.Serial(), "device", listing)) << listing;
    return simulator.Serial();
  }

  // An APK of `testApk`, built with the real aapt; `assetBytes` of incompressible data make it as
  // large as wanted.
  std::string BuildApk(const std::string& name, std::size_t assetBytes = 0, const test::TestApk& testApk = SimApk()) {
    // Each APK gets a folder named after it, and its file name stays NAME.apk. That name matters:
    // a push install puts it in the device path, so "small" is expected as
    // /data/local/tmp/small.apk.
    const std::string folder = scratch_ + "/" + name;
    const std::string apk = folder + "/" + name + ".apk";
    std::vector<std::string> options;
    if (assetBytes > 0) {
      std::filesystem::create_directories(folder + "/assets");
      // The fixed seed makes the same bytes on each run, so a failure with a large APK can be
      // repeated.
      std::mt19937 random(7);
      std::string blob(assetBytes, '\0');
      for (char& c : blob) {
        c = static_cast<char>(random() & 0xFFu);
      }
      test::WriteWholeFile(folder + "/assets/blob.bin", blob);
      // The option -0 stores files ending in "bin" uncompressed, and -A adds the asset folder. The
      // APK is therefore at least as large as the blob.
      options = {"-0", "bin", "-A", folder + "/assets"};
    }
    std::string answer;
    EXPECT_TRUE(test::BuildApk(apk, test::LauncherManifest(testApk), options, &answer)) << answer;
    // Without a signer the APK stays as aapt built it. Signing comes last because it covers the
    // finished content.
    if (!testApk.signer.empty()) {
      EXPECT_TRUE(test::SignApk(apk, testApk.signer));
    }
    return apk;
  }

  // The single `install` line of the record, checked against the APK: size, and the saved copy.
  void ExpectInstalledCopy(const Simulator& simulator, const std::string& apk) {
    std::vector<std::string> installs = LinesStartingWith(simulator.Record(), "install ");
    // A failed ASSERT in a helper returns only from the helper, so the calling test goes on after
    // this check. The count of exactly one also catches an install recorded twice.
    ASSERT_EQ(installs.size(), 1u) << test::ReadWholeFile(simulator.record);
    std::vector<std::string> fields = Fields(installs[0]);
    ASSERT_EQ(fields.size(), 5u) << installs[0];
    EXPECT_EQ(fields[1], "com.example.sim");
    const std::string original = test::ReadWholeFile(apk);
    EXPECT_EQ(fields[2], std::to_string(original.size()));
    // Fields count from the word "install" at 0: package, size, digest, saved path. The digest is
    // checked only for the 64 characters of a SHA-256 in hex; the comparison of the files below
    // covers the content.
    EXPECT_EQ(fields[3].size(), 64u);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both APKs, which can be ten
    // megabytes each.
    EXPECT_TRUE(test::ReadWholeFile(fields[4]) == original) << "the saved copy differs from " << apk;
  }

  test::ScratchFolder folder_{"devicesim"};
  // Initialised from folder_, which must therefore be declared before it. The path is valid only
  // while folder_ lives, which is as long as the fixture does.
  std::string scratch_ = folder_.Text();
  std::string home_;
  std::uint16_t serverPort_ = 0;
  bool serverStarted_ = false;
  std::vector<Simulator> simulators_;
};

struct FeatureSet {
  const char* name;
  const char* features;
  const char* performing;  // what adb says it does
  const char* openedAs;    // how the install reaches the device: the start of its service name
  const char* command;     // and what the name goes on with
  // Whether the shell service carries standard error and the exit status apart from standard
  // output. The test reads an app's error text from a different stream depending on it.
  bool shellV2;
};

// Googletest finds this by the argument's namespace and prints the row's name in failures instead
// of the bytes of the struct.
void PrintTo(const FeatureSet& set, std::ostream* out) { *out << set.name; }

class FeatureSetTest : public AdbDeviceTest, public ::testing::WithParamInterface<FeatureSet> {};

// Runs one install and four launches against each feature set. The features decide which service
// adb opens, while the results that a user sees should stay the same; the record shows the chosen
// way, and the output shows the result.
TEST_P(FeatureSetTest, InstallsAndStartsLikeAPhone) {
  const FeatureSet& set = GetParam();
  simulators_.reserve(1);
  Simulator* simulator = StartSimulator({"--features", set.features});
  ASSERT_NE(simulator, nullptr);
  const std::string serial = Connect(*simulator);
  const std::string apk = BuildApk("small");

  RunResult installed = Adb({"-s", serial, "install", "-r", apk});
  EXPECT_TRUE(Contains(installed.out, set.performing)) << installed.All();
  EXPECT_TRUE(Contains(installed.out, "Success")) << installed.All();
  ExpectInstalledCopy(*simulator, apk);
  std::vector<std::string> opened = LinesStartingWith(simulator->Record(), std::string("open ") + set.openedAs);
  // Matching is done in two parts because the text between them varies. For shell_v2 the line
  // starts with "open shell,v2," and goes on with ":pm 'install'", with adb's terminal setting in
  // between.
  std::erase_if(opened, [&](const std::string& line) { return !Contains(line, set.command); });
  EXPECT_EQ(opened.size(), 1u) << test::ReadWholeFile(simulator->record);

  RunResult started = Adb({"-s", serial, "shell", "am", "start", "-n", "com.example.sim/.MainActivity"});
  EXPECT_TRUE(Contains(started.out, "Starting: Intent { cmp=com.example.sim/.MainActivity }\n")) << started.All();
  EXPECT_FALSE(Contains(started.All(), "Error")) << started.All();

  RunResult alias = Adb({"-s", serial, "shell", "am", "start", "-n", "com.example.sim/com.example.sim.Alias"});
  EXPECT_TRUE(Contains(alias.out, "Starting: Intent { cmp=com.example.sim/.Alias }\n")) << alias.All();
  EXPECT_FALSE(Contains(alias.All(), "Error")) << alias.All();

  // A service is no activity; Android still prints the Starting line first.
  RunResult missing = Adb({"-s", serial, "shell", "am", "start", "-n", "com.example.sim/.Worker"});
  // The older shell protocol has a single stream, so the error text arrives on standard output.
  // With shell_v2 it arrives on standard error.
  const std::string& errors = set.shellV2 ? missing.err : missing.out;
  EXPECT_TRUE(Contains(missing.out, "Starting: Intent { cmp=com.example.sim/.Worker }\n")) << missing.All();
  EXPECT_TRUE(Contains(errors,
                       "Error type 3\nError: Activity class {com.example.sim/com.example.sim.Worker} "
                       "does not exist.\n"))
      << missing.All();
  // The status is checked only here because the older shell protocol does not carry it back.
  if (set.shellV2) {
    EXPECT_EQ(missing.exitCode, 0) << "am exits 0 even when the class does not exist";
  }

  RunResult otherPackage = Adb({"-s", serial, "shell", "am", "start", "-n", "org.absent/.MainActivity"});
  EXPECT_TRUE(
      Contains(otherPackage.All(), "Error: Activity class {org.absent/org.absent.MainActivity} does not exist."))
      << otherPackage.All();

  // Comparing the whole list checks the order and that no launch is missing or recorded twice.
  // Each line holds the component as asked for, the outcome, and the component with its class name
  // written out: org.absent/.MainActivity becomes org.absent/org.absent.MainActivity.
  EXPECT_EQ(
      LinesStartingWith(simulator->Record(), "start "),
      (std::vector<std::string>{"start com.example.sim/.MainActivity ok com.example.sim/com.example.sim.MainActivity",
                                "start com.example.sim/com.example.sim.Alias ok com.example.sim/com.example.sim.Alias",
                                "start com.example.sim/.Worker missing com.example.sim/com.example.sim.Worker",
                                "start org.absent/.MainActivity missing org.absent/org.absent.MainActivity"}));
}

// The rows go from the oldest kind of device to the newest. Without "cmd", adb pushes the APK and
// runs pm on it; with "cmd", it streams the APK, and "abb_exec" moves that stream to another
// service. The last value of a row tells which stream holds the errors.
INSTANTIATE_TEST_SUITE_P(
    AdbPaths, FeatureSetTest,
    ::testing::Values(FeatureSet{"none", "none", "Performing Push Install", "shell:pm",
                                 "pm 'install' '-r' '/data/local/tmp/small.apk'", false},
                      // adb passes its own TERM on: the options between "v2," and the command vary.
                      FeatureSet{"shell_v2", "shell_v2", "Performing Push Install", "shell,v2,",
                                 ":pm 'install' '-r' '/data/local/tmp/small.apk'", true},
                      FeatureSet{"cmd_shell_v2", "cmd,shell_v2", "Performing Streamed Install", "exec:cmd package",
                                 " -S ", true},
                      FeatureSet{"cmd_shell_v2_abb_exec", "cmd,shell_v2,abb_exec", "Performing Streamed Install",
                                 "abb_exec:package", "package install -r -S ", true}),
    test::RowName<FeatureSet>);

// The two ways an install reaches the device: pushed and installed by pm, or streamed to cmd.
struct InstallPath {
  const char* name;
  const char* features;
  // Also decides on which stream adb prints a refusal, so the tests choose between out and err by
  // it.
  bool streamed;
};

void PrintTo(const InstallPath& path, std::ostream* out) { *out << path.name; }

class BothInstallPaths : public AdbDeviceTest, public ::testing::WithParamInterface<InstallPath> {};

// Lets the device refuse the install with a given text and checks that it reaches adb's user
// unchanged, that the record calls it failed, and that the package really is not there afterwards.
TEST_P(BothInstallPaths, ChosenFailureReachesAdb) {
  const std::string failure =
      "INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.example.sim signatures do not match previously installed "
      "version; ignoring!";
  // The APK is built before the simulator starts, so the time aapt takes does not count against
  // the simulator's own time limit.
  const std::string apk = BuildApk("refused");
  const InstallPath& c = GetParam();
  simulators_.reserve(1);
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
  EXPECT_EQ(failed.size(), 1u) << test::ReadWholeFile(simulator->record);
  // The space in the prefix matters: without it, the "install-failed" line just found would match
  // here too.
  EXPECT_TRUE(LinesStartingWith(simulator->Record(), "install ").empty());

  RunResult started = Adb({"-s", serial, "shell", "am", "start", "-n", "com.example.sim/.MainActivity"});
  EXPECT_TRUE(Contains(started.All(), "Error type 3")) << "a refused package is not installed: " << started.All();
}

TEST_P(BothInstallPaths, TakeATenMegabyteApk) {
  const std::string apk = BuildApk("large", 10 * 1000 * 1000);
  // Checks the premise of the test: had the asset been compressed or left out, a small APK would
  // pass for a large one. Ten million bytes do not fit in one adb message, so the transfer has to
  // be put together from many.
  ASSERT_GT(std::filesystem::file_size(apk), 10'000'000u);
  simulators_.reserve(1);
  Simulator* simulator = StartSimulator({"--features", GetParam().features});
  ASSERT_NE(simulator, nullptr);
  const std::string serial = Connect(*simulator);
  // Two minutes instead of the usual thirty seconds, because the whole APK has to cross the
  // connection.
  RunResult installed = Adb({"-s", serial, "install", "-r", apk}, 120000);
  EXPECT_TRUE(Contains(installed.out, "Success")) << installed.All();
  ExpectInstalledCopy(*simulator, apk);
}

INSTANTIATE_TEST_SUITE_P(AdbPaths, BothInstallPaths,
                         ::testing::Values(InstallPath{"pushed", "none", false},
                                           InstallPath{"streamed", "cmd,shell_v2", true}),
                         test::RowName<InstallPath>);

TEST_F(AdbDeviceTest, OfflineAndUnauthorizedDevicesAreListedSo) {
  // Room for both simulators, since `unauthorized` is used again at the end, after the second one
  // has been added.
  simulators_.reserve(2);
  Simulator* unauthorized = StartSimulator({"--unauthorized"});
  ASSERT_NE(unauthorized, nullptr);
  RunResult connected = Adb({"connect", unauthorized->Serial()});
  EXPECT_TRUE(Contains(connected.All(), "failed to authenticate")) << connected.All();
  std::string listing;
  // The device stays listed although the connection failed, so its state is read from the listing
  // and not from the answer to connect.
  EXPECT_TRUE(WaitForState(unauthorized->Serial(), "unauthorized", listing)) << listing;

  // `adb connect` waits 10 s for a handshake that never comes; an emulator-style registration
  // lists the device at once.
  Simulator* offline = StartSimulator({"--offline", "--register-emulator", std::to_string(serverPort_)});
  ASSERT_NE(offline, nullptr);
  EXPECT_TRUE(WaitForState(offline->EmulatorSerial(), "offline", listing)) << listing;

  // Sends a command to a device that is listed but cannot serve it: adb has to fail and no echo
  // may come back. The records then show that one device got as far as authentication and that the
  // other made no connection.
  RunResult refused = Adb({"-s", offline->EmulatorSerial(), "shell", "echo", "hi"});
  EXPECT_NE(refused.exitCode, 0) << refused.All();
  EXPECT_FALSE(Contains(refused.out, "hi"));
  EXPECT_TRUE(LinesStartingWith(unauthorized->Record(), "auth").size() >= 1u);
  EXPECT_TRUE(LinesStartingWith(offline->Record(), "connect").empty());
}

TEST_F(AdbDeviceTest, EmulatorRegistrationListsItUntilItStops) {
  simulators_.reserve(1);
  Simulator* simulator =
      StartSimulator({"--register-emulator", std::to_string(serverPort_), "--model", "Velmora_Test_Model"});
  ASSERT_NE(simulator, nullptr);
  // Copied while the simulator runs, because the serial is still needed after it has been stopped.
  const std::string serial = simulator->EmulatorSerial();
  std::string listing;
  ASSERT_TRUE(WaitForState(serial, "device", listing)) << listing;

  RunResult longListing = Adb({"devices", "-l"});
  EXPECT_TRUE(Contains(longListing.out, "model:Velmora_Test_Model")) << longListing.All();
  RunResult model = Adb({"-s", serial, "shell", "getprop", "ro.product.model"});
  EXPECT_EQ(model.out, "Velmora_Test_Model\n") << model.All();

  EXPECT_EQ(simulator->process.Stop(10000), 0);
  EXPECT_TRUE(WaitForState(serial, "", listing)) << "still listed after the simulator ended:\n" << listing;
  // The process has already been stopped and its status checked. Clearing the list keeps TearDown
  // from stopping it again.
  simulators_.clear();
}

class InstallPathTest : public AdbDeviceTest, public ::testing::WithParamInterface<InstallPath> {};

// Starts with version 40 of the package, signed by alice, already on the device, and offers it an
// older APK that breaks three rules at once. Adding one option per step shows which refusal comes
// next.
TEST_P(InstallPathTest, ConflictsOptionsAndUninstall) {
  const std::string features = GetParam().features;
  const bool streamed = GetParam().streamed;
  simulators_.reserve(1);
  Simulator* simulator =
      StartSimulator({"--features", features, "--installed", "com.example.sim:40:alice", "--min-target-sdk", "23"});
  ASSERT_NE(simulator, nullptr);
  const std::string serial = Connect(*simulator);
  test::TestApk old;
  old.package = "com.example.sim";
  // Version 35 is below the installed 40, the APK is marked test-only, and its target 18 is below
  // the device's minimum of 23. The signer equals the installed one, so the signature gives no
  // further reason to refuse.
  old.versionCode = 35;
  old.testOnly = true;
  old.targetSdk = 18;
  old.signer = "alice";
  const std::string apk = BuildApk("old", 0, old);

  // Each option lifts one refusal; Android's answer reaches adb's user each time.
  struct Step {
    std::vector<std::string> options;
    std::string answer;
  };
  // The order of the steps is that of the device's checks: version, then test-only, then target
  // SDK. Each step keeps the options before it, and since the first three fail, version 40 is
  // still installed when the last one runs.
  const Step steps[] = {
      {{"-r"},
       "Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: Update version code 35 is older than current "
       "40]"},
      {{"-r", "-d"}, "Failure [INSTALL_FAILED_TEST_ONLY: installPackageLI]"},
      {{"-r", "-d", "-t"},
       "Failure [INSTALL_FAILED_DEPRECATED_SDK_VERSION: App package must target at least SDK version 23, but found "
       "18]"},
      {{"-r", "-d", "-t", "--bypass-low-target-sdk-block"}, "Success"},
  };
  for (const Step& step : steps) {
    std::vector<std::string> args = {"-s", serial, "install"};
    args.insert(args.end(), step.options.begin(), step.options.end());
    args.push_back(apk);
    RunResult installed = Adb(args);
    const bool success = step.answer == "Success";
    // A streamed install's failure comes on standard error, a push install's on standard output.
    EXPECT_TRUE(Contains(streamed && !success ? installed.err : installed.out, step.answer + "\n")) << installed.All();
  }
  RunResult removed = Adb({"-s", serial, "uninstall", "com.example.sim"});
  EXPECT_EQ(removed.out, "Success\n") << removed.All();
  // The second removal must fail, which shows that the first one took effect on the device and did
  // not just print Success.
  RunResult absent = Adb({"-s", serial, "uninstall", "com.example.sim"});
  EXPECT_TRUE(Contains(absent.All(), "Failure [not installed for 0]\n")) << absent.All();

  const std::vector<std::string> record = simulator->Record();
  std::vector<std::string> options;
  for (const std::string& line : LinesStartingWith(record, "install-options ")) {
    // "install-options " is 16 characters long, so only the options remain, as in "-r -d".
    options.push_back(line.substr(16));
  }
  EXPECT_EQ(options, (std::vector<std::string>{"-r", "-r -d", "-r -d -t", "-r -d -t --bypass-low-target-sdk-block"}));
  std::vector<std::string> held = LinesStartingWith(record, "installed ");
  const std::vector<std::string> uninstalled = LinesStartingWith(record, "uninstalled ");
  // The two kinds of line are collected separately and joined, so this compares the order within
  // each kind, not between them. The entry with version 40 comes from the --installed option, the
  // one with 35 from the last step.
  held.insert(held.end(), uninstalled.begin(), uninstalled.end());
  EXPECT_EQ(held, (std::vector<std::string>{"installed com.example.sim 40 alice data",
                                            "installed com.example.sim 35 alice data", "uninstalled com.example.sim"}));
}

INSTANTIATE_TEST_SUITE_P(AdbPaths, InstallPathTest,
                         ::testing::Values(InstallPath{"none", "none", false},
                                           InstallPath{"cmd shell v2", "cmd,shell_v2", true},
                                           InstallPath{"cmd shell v2 abb exec", "cmd,shell_v2,abb_exec", true}),
                         test::RowName<InstallPath>);

// adb install-multiple on each feature set: the services it opens (all of them start with
// `session`), for a base and two splits.
struct MultipleRow {
  const char* name;
  const char* features;
  // Compared as the start of the service name in the record, after "open ". Only the presence of
  // "cmd" changes it in the rows below.
  std::string session;  // "exec:pm" or "exec:cmd package"
};

void PrintTo(const MultipleRow& row, std::ostream* out) { *out << row.name; }

class InstallMultiple : public AdbDeviceTest, public ::testing::WithParamInterface<MultipleRow> {
 protected:
  // A split of com.example.sim, built as NAME.apk with the real aapt.
  std::string BuildSplit(const std::string& name, const std::string& split, std::int64_t versionCode = 1) {
    test::TestSplit testSplit;
    testSplit.package = "com.example.sim";
    testSplit.split = split;
    testSplit.versionCode = versionCode;
    // The version is part of the folder but not of the file name. Versions 1 and 2 of xxhdpi
    // become xxhdpi1/xxhdpi.apk and xxhdpi2/xxhdpi.apk, so both exist at once while adb reports
    // the same name for each.
    const std::string apk = scratch_ + "/" + name + std::to_string(versionCode) + "/" + name + ".apk";
    EXPECT_TRUE(test::BuildApk(apk, testSplit));
    return apk;
  }
};

// Installs a base with two splits, follows the session through its services, and then offers a set
// whose versions differ. The second part has to leave the first set in place.
TEST_P(InstallMultiple, CommitsASetAndRefusesAnInconsistentOne) {
  const MultipleRow& row = GetParam();
  simulators_.reserve(1);
  Simulator* simulator = StartSimulator({"--features", row.features});
  ASSERT_NE(simulator, nullptr);
  const std::string serial = Connect(*simulator);
  test::TestApk baseApk = SimApk();
  // The same version as BuildSplit's default, because the APKs of one set must agree on it. The
  // refusal further down comes from breaking just this rule.
  baseApk.versionCode = 1;
  const std::vector<std::string> apks = {BuildApk("base", 0, baseApk), BuildSplit("arm", "config.arm64_v8a"),
                                         BuildSplit("xxhdpi", "config.xxhdpi")};

  RunResult installed = Adb({"-s", serial, "install-multiple", "-r", apks[0], apks[1], apks[2]});
  EXPECT_EQ(installed.out, "Success\n") << installed.All();
  EXPECT_EQ(installed.exitCode, 0);

  std::vector<std::uintmax_t> sizes;
  for (const std::string& apk : apks) {
    sizes.push_back(std::filesystem::file_size(apk));
  }
  // install-create announces the sum of the sizes, while each install-write below announces the
  // size of its own APK.
  const std::string total = std::to_string(sizes[0] + sizes[1] + sizes[2]);
  // The end of the prefix, "install-", limits the list to session commands. The exact comparison
  // then fixes their order: create, one write for each APK in the order given, commit.
  std::vector<std::string> opened = LinesStartingWith(simulator->Record(), "open " + row.session + " install-");
  EXPECT_EQ(opened, (std::vector<std::string>{
                        "open " + row.session + " install-create -S " + total + " '-r'",
                        "open " + row.session + " install-write -S " + std::to_string(sizes[0]) + " 1 base.apk -",
                        "open " + row.session + " install-write -S " + std::to_string(sizes[1]) + " 1 arm.apk -",
                        "open " + row.session + " install-write -S " + std::to_string(sizes[2]) + " 1 xxhdpi.apk -",
                        "open " + row.session + " install-commit 1",
                    }));
  // Every APK arrived whole.
  const std::vector<std::string> writes = LinesStartingWith(simulator->Record(), "session-write ");
  ASSERT_EQ(writes.size(), 3u);
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const std::vector<std::string> fields = Fields(writes[i]);
    ASSERT_EQ(fields.size(), 6u) << writes[i];
    // The fields are the word itself, session, name, size, digest and saved path, so the size is
    // number 3 and the path number 5.
    EXPECT_EQ(fields[3], std::to_string(sizes[i]));
    EXPECT_TRUE(test::ReadWholeFile(fields[5]) == test::ReadWholeFile(apks[i]))
        << "the saved copy differs from " << apks[i];
  }
  const std::vector<std::string> held = {"splits com.example.sim base,config.arm64_v8a,config.xxhdpi"};
  EXPECT_EQ(LinesStartingWith(simulator->Record(), "splits "), held);
  RunResult path = Adb({"-s", serial, "shell", "pm", "path", "com.example.sim"});
  EXPECT_EQ(path.out,
            "package:/data/app/com.example.sim-1/base.apk\n"
            "package:/data/app/com.example.sim-1/split_config.arm64_v8a.apk\n"
            "package:/data/app/com.example.sim-1/split_config.xxhdpi.apk\n")
      << path.All();

  // Session 5: the first took 1, and each of its APKs a number.
  RunResult refused = Adb({"-s", serial, "install-multiple", "-r", apks[0], BuildSplit("xxhdpi", "config.xxhdpi", 2)});
  EXPECT_EQ(refused.err,
            "adb: failed to finalize session\n"
            "Failure [INSTALL_FAILED_INVALID_APK: /data/app/vmdl5.tmp/xxhdpi.apk version code 2 inconsistent with 1]\n")
      << refused.All();
  EXPECT_NE(refused.exitCode, 0);
  // After the refusal the splits, the count of installed lines and the paths are the same as
  // before: a failed session must not replace a part of the app.
  EXPECT_EQ(LinesStartingWith(simulator->Record(), "splits "), held);
  EXPECT_EQ(LinesStartingWith(simulator->Record(), "installed ").size(), 1u);
  EXPECT_EQ(Adb({"-s", serial, "shell", "pm", "path", "com.example.sim"}).out, path.out);
}

// adb 29.0.6 creates, writes and commits through exec: on every feature set, abb_exec or not.
INSTANTIATE_TEST_SUITE_P(
    AdbPaths, InstallMultiple,
    ::testing::Values(MultipleRow{"none", "none", "exec:pm"}, MultipleRow{"shell_v2", "shell_v2", "exec:pm"},
                      MultipleRow{"cmd shell v2", "cmd,shell_v2", "exec:cmd package"},
                      MultipleRow{"cmd shell v2 abb exec", "cmd,shell_v2,abb_exec", "exec:cmd package"}),
    test::RowName<MultipleRow>);

// The device's spec as adb's user sees it.
TEST_F(AdbDeviceTest, GetpropTellsTheSpec) {
  simulators_.reserve(1);
  Simulator* simulator = StartSimulator({"--features", "shell_v2", "--abis", "arm64-v8a,armeabi-v7a", "--density",
                                         "560", "--locale", "ja-JP", "--sdk", "33"});
  ASSERT_NE(simulator, nullptr);
  const std::string serial = Connect(*simulator);
  // The first five values are those given on the command line. The release is not given: 13
  // belongs to SDK 33. The first ABI of the list is reported as the main one.
  for (const auto& [property, value] : std::vector<std::pair<std::string, std::string>>{
           {"ro.product.cpu.abi", "arm64-v8a"},
           {"ro.product.cpu.abilist", "arm64-v8a,armeabi-v7a"},
           {"ro.sf.lcd_density", "560"},
           {"persist.sys.locale", "ja-JP"},
           {"ro.build.version.sdk", "33"},
           {"ro.build.version.release", "13"},
           {"sys.boot_completed", "1"},
       }) {
    RunResult answer = Adb({"-s", serial, "shell", "getprop", property});
    EXPECT_EQ(answer.out, value + "\n") << property << "\n" << answer.All();
  }
}

// How an app fares once am start has started it: the simulator's options that mark it, and the
// record line of its end ("crash" or "exit"; empty: it keeps running).
struct FateRow {
  const char* name;
  std::vector<std::string> options;
  // Used as the first word of the record line to look for, so it must be spelled as the simulator
  // writes it.
  std::string end;
};

void PrintTo(const FateRow& row, std::ostream* out) { *out << row.name; }

class AppFates : public AdbDeviceTest, public ::testing::WithParamInterface<FateRow> {};

// One line of `logcat -v epoch`: "SECONDS.mmm   PID   TID L TAG     : MESSAGE".
struct LogLine {
  // Whole seconds only; the milliseconds are matched but dropped, so comparisons with the host's
  // clock need a second of slack.
  long long seconds = 0;
  std::string pid;
  std::string tid;
  std::string level;
  std::string tag;
  std::string message;
};

// Text after the last newline counts as a line, and a final newline adds none: "a\nb" and "a\nb\n"
// both give two lines, an empty text none.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

std::optional<LogLine> ReadLogLine(const std::string& line) {
  // The tag runs up to the first colon followed by a space, and the rest, further colons included,
  // is the message. Only one space is taken after the colon, so the tab that begins a stack frame
  // stays in the message. A line of another form gives no value, such as the divider before the
  // entries.
  static const std::regex kEpochLine(R"(^(\d+)\.\d{3} +(\d+) +(\d+) ([VDIWEF]) (\S+) *: (.*)$)");
  std::smatch match;
  if (!std::regex_match(line, match, kEpochLine)) {
    return std::nullopt;
  }
  return LogLine{std::stoll(match[1]), match[2], match[3], match[4], match[5], match[6]};
}

// Starts an app that runs on, crashes or ends, and checks that pidof, the crash log and the record
// tell the same story. am start itself must look alike in the three cases, since the fate shows
// only afterwards.
TEST_P(AppFates, ShowInPidofAndTheCrashBuffer) {
  const FateRow& row = GetParam();
  std::vector<std::string> args = {"--features", "cmd,shell_v2"};
  args.insert(args.end(), row.options.begin(), row.options.end());
  simulators_.reserve(1);
  Simulator* simulator = StartSimulator(args);
  ASSERT_NE(simulator, nullptr);
  const std::string serial = Connect(*simulator);
  ASSERT_TRUE(Contains(Adb({"-s", serial, "install", "-r", BuildApk("fate")}).out, "Success"));

  // Taken before the launch, with `after` taken once the log has been read, so the crash has to
  // fall between the two.
  const std::time_t before = std::time(nullptr);
  RunResult started = Adb({"-s", serial, "shell", "am", "start", "-n", "com.example.sim/.MainActivity"});
  EXPECT_EQ(started.out, "Starting: Intent { cmp=com.example.sim/.MainActivity }\n") << started.All();
  EXPECT_EQ(started.err, "");
  EXPECT_EQ(started.exitCode, 0);

  RunResult pidof = Adb({"-s", serial, "shell", "pidof", "com.example.sim"});
  RunResult crashes = Adb({"-s", serial, "shell", "logcat", "-b", "crash", "-d", "-v", "epoch"});
  const std::time_t after = std::time(nullptr);
  EXPECT_EQ(crashes.exitCode, 0) << crashes.All();
  // Covers the plain row and the row that marks another package: a mark for org.other must not
  // touch this app.
  if (row.end.empty()) {
    EXPECT_EQ(pidof.out, "10000\n") << pidof.All();
    EXPECT_EQ(pidof.exitCode, 0);
    EXPECT_EQ(crashes.out, "");
    EXPECT_TRUE(LinesStartingWith(simulator->Record(), "crash ").empty());
    EXPECT_TRUE(LinesStartingWith(simulator->Record(), "exit ").empty());
    return;
  }
  EXPECT_EQ(pidof.out, "");
  // pidof reports "no such process" through its status as well as by printing nothing. The status
  // reaches the test because the device offers shell_v2.
  EXPECT_EQ(pidof.exitCode, 1);
  const std::vector<std::string> ends = LinesStartingWith(simulator->Record(), row.end + " ");
  ASSERT_EQ(ends.size(), 1u) << test::ReadWholeFile(simulator->record);
  const std::vector<std::string> fields = Fields(ends[0]);
  ASSERT_EQ(fields.size(), 3u) << ends[0];
  EXPECT_EQ(fields[1], "com.example.sim");
  // The process number comes from the record and is then expected in the log lines, which ties the
  // two sources together.
  const std::string pid = fields[2];
  if (row.end == "exit") {
    EXPECT_EQ(crashes.out, "") << "an app that ends itself leaves no crash";
    return;
  }

  const std::vector<std::string> lines = Lines(crashes.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "--------- beginning of crash");
  std::vector<std::string> messages;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::optional<LogLine> line = ReadLogLine(lines[i]);
    // Must be fatal: the lines after it read the optional's value.
    ASSERT_TRUE(line) << lines[i];
    EXPECT_EQ(line->pid, pid);
    EXPECT_EQ(line->tid, pid);
    EXPECT_EQ(line->level, "E");
    EXPECT_EQ(line->tag, "AndroidRuntime");
    // The device's clock is the host's; a second either way for the rounding.
    EXPECT_GE(line->seconds, before - 1);
    EXPECT_LE(line->seconds, after + 1);
    messages.push_back(line->message);
  }
  // The exception text contains colons on purpose: "boom: at: colons" must arrive whole, both
  // through the PACKAGE:EXCEPTION option, where only the first colon separates, and through the
  // log line's own "TAG: " form.
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "FATAL EXCEPTION: main",
                          "Process: com.example.sim, PID: " + pid,
                          "java.lang.RuntimeException: Unable to start activity "
                          "ComponentInfo{com.example.sim/com.example.sim.MainActivity}: "
                          "java.lang.IllegalStateException: boom: at: colons",
                          "\tat android.app.ActivityThread.performLaunchActivity(ActivityThread.java:3645)",
                          "\tat android.app.ActivityThread.handleLaunchActivity(ActivityThread.java:3782)",
                          "Caused by: java.lang.IllegalStateException: boom: at: colons",
                          "\tat com.example.sim.MainActivity.onCreate(MainActivity.java:12)",
                          "\tat android.app.Activity.performCreate(Activity.java:8305)",
                      }));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AppFates,
    ::testing::ValuesIn(std::vector<FateRow>{
        {"runs", {}, ""},
        {"crashes", {"--crash-on-start", "com.example.sim:java.lang.IllegalStateException: boom: at: colons"}, "crash"},
        {"exits", {"--exits-on-start", "com.example.sim"}, "exit"},
        {"another app marked", {"--crash-on-start", "org.other:java.lang.Error", "--exits-on-start", "org.other"}, ""},
    }),
    test::RowName<FateRow>);

TEST_F(AdbDeviceTest, DateIsTheHostsClock) {
  simulators_.reserve(1);
  Simulator* simulator = StartSimulator({"--features", "cmd,shell_v2"});
  ASSERT_NE(simulator, nullptr);
  const std::string serial = Connect(*simulator);
  // The simulator runs on the same machine, so its whole seconds must lie between the two
  // readings, ends included, and no slack is needed.
  const std::time_t before = std::time(nullptr);
  RunResult date = Adb({"-s", serial, "shell", "date", "+%s"});
  const std::time_t after = std::time(nullptr);
  // Fatal, because std::stoll below throws on text that is not a number. Matching the whole output
  // also rules out extra lines.
  ASSERT_TRUE(std::regex_match(date.out, std::regex("\\d+\n"))) << date.All();
  EXPECT_GE(std::stoll(date.out), before);
  EXPECT_LE(std::stoll(date.out), after);
}

// The stand-in emulator, laid out as <sdk>/emulator/emulator with its settings file beside it.
class EmulatorTest : public AdbDeviceTest {
 protected:
  void SetUp() override {
    AdbDeviceTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns only from that function, so it has to be
    // asked for here. Going on would set up an emulator for a server that does not run.
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    folder_ = scratch_ + "/sdk/emulator";
    std::filesystem::create_directories(folder_);
    // The program is copied because its settings and its record lie in its own folder; each test
    // thus gets its own pair.
    std::filesystem::copy_file(VELMORA_EMULATOR, Program());
    // The server port ties the emulator's device to this test's adb server. One second offline and
    // two until boot are long enough to measure and short enough to wait for, and 120 seconds end
    // a device that was left behind.
    test::WriteWholeFile(folder_ + "/velmora-emulator.conf",
                         "# two virtual devices\n"
                         "avd=Pixel_7_API_34\n"
                         "avd=Tablet.2-x\n"
                         "list-preamble=INFO    | Storing crashdata in: /tmp/crash.db, detection is enabled\n"
                         "devicesim=" VELMORA_DEVICESIM
                         "\n"
                         "adb-server-port=" +
                             std::to_string(serverPort_) +
                             "\n"
                             "offline-seconds=1\n"
                             "boot-seconds=2\n"
                             "exit-after-seconds=120\n");
  }

  void TearDown() override {
    // The emulators are stopped before the base class ends the adb server, as it does with its own
    // simulators.
    for (Background& emulator : emulators_) {
      EXPECT_EQ(emulator.Stop(10000), 0) << "the emulator's device did not end cleanly on SIGTERM";
    }
    emulators_.clear();
    AdbDeviceTest::TearDown();
  }

  std::string Program() const { return folder_ + "/emulator"; }
  // One line for each event, across the separate runs of the program in one test, in the order
  // they were written.
  std::vector<std::string> Runs() const { return test::ReadLines(folder_ + "/emulator.record"); }

  // `emulator ARGS` left running; its `started` record line's fields: NAME SERIAL PID RECORD.
  std::vector<std::string> Start(std::vector<std::string> args) {
    args.insert(args.begin(), Program());
    std::optional<Background> process = Background::Start(args, scratch_ + "/emulator.stderr");
    if (!process) {
      ADD_FAILURE() << "cannot start " << Program();
      return {};
    }
    // Stored before the wait for its record line, so that TearDown stops the process even when no
    // start is recorded.
    emulators_.push_back(std::move(*process));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      std::vector<std::string> started = LinesStartingWith(Runs(), "started ");
      if (!started.empty()) {
        // Drops the 8 characters of "started ". What is left splits into the four fields, for
        // example "Tablet.2-x", "emulator-40000", the process number and the path of the device's
        // record.
        return Fields(started.back().substr(8));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "no start recorded:\n" << test::ReadWholeFile(folder_ + "/emulator.record");
    return {};
  }

  // getprop sys.boot_completed until it answers 1; every earlier answer must be an empty line.
  // The seconds from `since` to the answer 1, or a negative number if it never came.
  double WaitForBoot(const std::string& serial, std::chrono::steady_clock::time_point since, int timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    do {
      RunResult answer = Adb({"-s", serial, "shell", "getprop", "sys.boot_completed"});
      if (answer.out == "1\n") {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
      }
      // Only an empty answer is accepted before boot, so an error from adb counts as a failure and
      // not as "not yet".
      EXPECT_EQ(answer.out, "\n") << answer.All();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
  }

  // Hides the base class's folder_, which is the scratch folder itself; this one is a path inside
  // it. Code in this class that needs the scratch path uses scratch_.
  std::string folder_;
  std::vector<Background> emulators_;
};

TEST_F(EmulatorTest, ListsStartsBootsAndInstalls) {
  RunResult listed = test::Run({Program(), "-list-avds"}, {}, kAdbTimeoutMs);
  EXPECT_EQ(listed.exitCode, 0) << listed.All();
  // The preamble line comes on standard output together with the names, so a reader of this list
  // has to tell the two apart.
  EXPECT_EQ(listed.out,
            "INFO    | Storing crashdata in: /tmp/crash.db, detection is enabled\nPixel_7_API_34\nTablet.2-x\n");

  // Read before the program starts, so the measured times include its start-up. They can only come
  // out longer than the configured ones, which is why the checks below set lower limits and no
  // upper ones.
  const auto started = std::chrono::steady_clock::now();
  const std::vector<std::string> fields = Start({"-avd", "Tablet.2-x", "-no-snapshot-load"});
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0], "Tablet.2-x");
  const std::string serial = fields[1];
  EXPECT_EQ(serial.rfind("emulator-", 0), 0u) << serial;
  EXPECT_EQ(Runs().front(), "run -list-avds");
  // The earlier -list-avds run left the first line of the same record, so this start is the
  // second.
  EXPECT_EQ(Runs()[1], "run -avd Tablet.2-x -no-snapshot-load");

  std::string listing;
  ASSERT_TRUE(WaitForState(serial, "device", listing)) << listing;
  const double online = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(online, 1.0) << "listed as a device before its offline time ended";
  // Measured from the same moment as `online`, not from when the device appeared: the two
  // configured seconds cover the whole time since the start.
  const double booted = WaitForBoot(serial, started, 30);
  EXPECT_GE(booted, 2.0) << "boot completed before its boot time";
  std::printf("emulator with offline-seconds=1 boot-seconds=2: device after %.2f s, boot_completed 1 after %.2f s\n",
              online, booted);

  const std::string apk = BuildApk("onemu");
  RunResult installed = Adb({"-s", serial, "install", "-r", apk});
  EXPECT_TRUE(Contains(installed.out, "Success")) << installed.All();
  // The device behind the emulator keeps a record of its own, whose path is the fourth field of
  // the start line.
  EXPECT_EQ(LinesStartingWith(test::ReadLines(fields[3]), "installed com.example.sim ").size(), 1u)
      << test::ReadWholeFile(fields[3]);

  // Ending the emulator's process ends its device.
  EXPECT_EQ(emulators_.front().Stop(10000), 0);
  // The process has been stopped above, and TearDown would otherwise check its status a second
  // time.
  emulators_.clear();
  EXPECT_TRUE(WaitForState(serial, "", listing)) << listing;
}

// Three runs that must end at once, each with its own status: 3 as asked for, 1 for an unknown
// name, 2 for a misspelt setting. Then one device that comes online but does not finish booting.
TEST_F(EmulatorTest, FailsAtOnceRefusesUnknownNamesOrNeverBoots) {
  RunResult failed = test::Run({Program(), "--exit-status=3", "-avd", "Pixel_7_API_34"}, {}, kAdbTimeoutMs);
  EXPECT_EQ(failed.exitCode, 3) << failed.All();
  EXPECT_TRUE(Contains(failed.err, "ERROR   | ")) << failed.All();
  RunResult unknown = test::Run({Program(), "@Nexus_5"}, {}, kAdbTimeoutMs);
  EXPECT_EQ(unknown.exitCode, 1) << unknown.All();
  EXPECT_TRUE(Contains(unknown.err, "Unknown AVD name [Nexus_5]")) << unknown.All();
  RunResult badSetting = test::Run({Program(), "--boot-second=1", "-avd", "Pixel_7_API_34"}, {}, kAdbTimeoutMs);
  EXPECT_EQ(badSetting.exitCode, 2) << badSetting.All();
  // Of the three runs, only the requested failure leaves a "failed" line; the unknown name and the
  // bad setting are refused without one.
  EXPECT_EQ(LinesStartingWith(Runs(), "failed "), std::vector<std::string>{"failed Pixel_7_API_34 3"});
  EXPECT_TRUE(LinesStartingWith(Runs(), "started ").empty());

  const auto started = std::chrono::steady_clock::now();
  // Options on the command line take the place of the values in the settings file, which say one
  // second offline and two until boot.
  const std::vector<std::string> fields = Start({"--boot-seconds=never", "--offline-seconds=0", "@Pixel_7_API_34"});
  ASSERT_EQ(fields.size(), 4u);
  std::string listing;
  ASSERT_TRUE(WaitForState(fields[1], "device", listing)) << listing;
  // WaitForBoot gives -1 when its two seconds run out, so a result below 0 is the expected one
  // here. Each answer until then still has to be an empty line.
  EXPECT_LT(WaitForBoot(fields[1], started, 2), 0) << "booted though it never should";
  // The package manager is not there before boot completes.
  RunResult refused = Adb({"-s", fields[1], "install", "-r", BuildApk("early")});
  EXPECT_TRUE(Contains(refused.err, "cmd: Can't find service: package")) << refused.All();
  // The refused install must also leave nothing in the device's record.
  EXPECT_TRUE(LinesStartingWith(test::ReadLines(fields[3]), "installed ").empty());
}

// Without adb: what the program itself promises. It refuses these options with status 2, saying
// so on standard error (`said`, or the option itself).
struct RefusedRow {
  const char* name;
  std::vector<std::string> options;
  // Left empty where naming the option is enough; the test then looks for options.front().
  std::string said;
};

void PrintTo(const RefusedRow& row, std::ostream* out) { *out << row.name; }

class DeviceSimProgram : public ::testing::TestWithParam<RefusedRow> {};

// A refusal has to come with status 2, on standard error only, so that a caller waiting for the
// port line on standard output does not read the message as one.
TEST_P(DeviceSimProgram, RefusesTheOptions) {
  const RefusedRow& row = GetParam();
  std::vector<std::string> args = {VELMORA_DEVICESIM};
  args.insert(args.end(), row.options.begin(), row.options.end());
  // Ends the program after five seconds if it wrongly accepts the options, so a failing row does
  // not leave a simulator behind. In the row where --boot-seconds has no value, this option comes
  // right after it and must not pass for one.
  args.insert(args.end(), {"--exit-after-seconds", "5"});
  RunResult refused = test::Run(args, {}, 20000);
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_TRUE(refused.out.empty()) << refused.out;
  EXPECT_TRUE(Contains(refused.err, row.said.empty() ? row.options.front() : row.said)) << refused.err;
}

// adb looks for emulators on its own between ports 5555 and 5585, so a simulator there could turn
// up on a server that has nothing to do with the test. The rows try both ends and one port
// between.
INSTANTIATE_TEST_SUITE_P(AdbsEmulatorPorts, DeviceSimProgram,
                         ::testing::ValuesIn(std::vector<RefusedRow>{
                             {"the first", {"--port", "5555"}, "5555-5585"},
                             {"one between", {"--port", "5570"}, "5555-5585"},
                             {"the last", {"--port", "5585"}, "5555-5585"},
                         }),
                         test::RowName<RefusedRow>);

// Each row breaks one part of a value: a part left out, an empty part, a wrong unit, a number too
// large, or words for a number. Rows with an empty last value need only the option's name in the
// message; the crash and exit rows fix the exact wording.
INSTANTIATE_TEST_SUITE_P(MalformedState, DeviceSimProgram,
                         ::testing::ValuesIn(std::vector<RefusedRow>{
                             {"installed without a version", {"--installed", "com.example.sim"}, ""},
                             {"installed without a package", {"--installed", ":40:alice"}, ""},
                             {"installed with a bad version", {"--installed", "com.example.sim:4x"}, ""},
                             {"installed with an empty signer", {"--installed", "com.example.sim:40:"}, ""},
                             {"free space with a bad unit", {"--free-space", "12Q"}, ""},
                             {"free space too large", {"--free-space", "99999999999999999999"}, ""},
                             {"a minimum target in words", {"--min-target-sdk", "twenty"}, ""},
                             {"negative boot seconds", {"--boot-seconds", "-1"}, ""},
                             {"offline seconds in words", {"--offline-seconds", "soon"}, ""},
                             {"boot seconds without a value", {"--boot-seconds"}, ""},
                             {"crash without an exception",
                              {"--crash-on-start", "com.example.sim"},
                              "--crash-on-start: not PACKAGE:EXCEPTION"},
                             {"crash without a package",
                              {"--crash-on-start", ":java.lang.Error: boom"},
                              "--crash-on-start: not PACKAGE:EXCEPTION"},
                             {"crash with an empty exception",
                              {"--crash-on-start", "com.example.sim:"},
                              "--crash-on-start: not PACKAGE:EXCEPTION"},
                             {"exit without a package", {"--exits-on-start", ""}, "--exits-on-start: not a package"},
                         }),
                         test::RowName<RefusedRow>);

// Lists are refused for an empty entry or a space as well as for being empty, and zero counts as
// not positive. These values end up in getprop answers, so a malformed one is stopped at the
// start.
INSTANTIATE_TEST_SUITE_P(MalformedSpec, DeviceSimProgram,
                         ::testing::ValuesIn(std::vector<RefusedRow>{
                             {"no ABIs", {"--abis", ""}, "--abis: not a comma-separated list"},
                             {"an empty ABI", {"--abis", "x86_64,,x86"}, "--abis: not a comma-separated list"},
                             {"ABIs with a space", {"--abis", "x86_64, x86"}, "--abis: not a comma-separated list"},
                             {"a density of nought", {"--density", "0"}, "--density: not a positive number"},
                             {"a density in words", {"--density", "high"}, "--density: not a positive number"},
                             {"a negative SDK", {"--sdk", "-1"}, "--sdk: not a positive number"},
                             {"a locale with a space", {"--locale", "en US"}, "--locale: not a language tag"},
                             {"no locale", {"--locale", ""}, "--locale: not a language tag"},
                         }),
                         test::RowName<RefusedRow>);

// Keeps the help text in step with the options and record lines that these tests rely on; a form
// renamed there without a change here fails with the phrase that is missing.
TEST(DeviceSimUsage, NamesTheSpecAndTheSessions) {
  RunResult help = test::Run({VELMORA_DEVICESIM, "--help"}, {}, 20000);
  EXPECT_EQ(help.exitCode, 0);
  for (const char* said :
       {"--abis LIST", "--density DPI", "--locale TAG", "--sdk N", "install-create", "install-write", "install-commit",
        "install-abandon", "INSTALL_FAILED_MISSING_SPLIT", "Full install must include a base package",
        "session-write SESSION NAME SIZE SHA256 SAVED_PATH", "session-install SESSION PACKAGE SIZE",
        "session-failed SESSION PACKAGE SIZE CODE", "session-abandoned SESSION", "splits PACKAGE base[,SPLIT...]"}) {
    EXPECT_TRUE(Contains(help.out, said)) << said;
  }
}

TEST(DeviceSimUsage, NamesTheOptionsAndTheRecordLines) {
  RunResult help = test::Run({VELMORA_DEVICESIM, "--help"}, {}, 20000);
  EXPECT_EQ(help.exitCode, 0);
  for (const char* said : {"--crash-on-start PKG:EXCEPTION", "--exits-on-start PKG", "pidof NAME", "date +%s",
                           "logcat -b crash -d [-v epoch]", "crash PACKAGE PID", "exit PACKAGE PID"}) {
    EXPECT_TRUE(Contains(help.out, said)) << said;
  }
}

// Shows that the time limit works which the fixtures rely on to end simulators left behind. The
// program has to stop after its one second, well within the thirty allowed, with status 0 and its
// port line printed as usual.
TEST(DeviceSimSafetyTime, EndsTheProgramByItself) {
  RunResult ended = test::Run({VELMORA_DEVICESIM, "--exit-after-seconds", "1"}, {}, 30000);
  EXPECT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(ended.out.rfind("port ", 0), 0u) << ended.out;
}

}  // namespace
}  // namespace velmora::devicesim
