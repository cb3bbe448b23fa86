// Tools that fail: aapt or adb missing, crashing, writing garbage, floods, nothing, zero bytes and
// invalid UTF-8, or falling silent; the adb server or the device gone in the middle of an install.
// Each run must end in the program's own error line and box, or go on as the design says, within
// the tools' time-out; no tool may be left running. (A device chosen that cannot take an install
// is an end-to-end case, in tests/e2e.)

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ReliabilitySupport.h"
#include "tests/support/RowName.h"
#include "tests/support/posix/Leftovers.h"
#include "tests/support/qt/ProgramDriver.h"
#include "tools/testprogs/Spelling.h"

namespace velmora::reliability {
namespace {

const std::string kPackage = "com.example.faults";
constexpr const char* k100MB = "104857600";

// Nothing that this process started for a tool is left: no stand-in still running, no zombie.
void ExpectNoToolLeft() {
  const std::string standIn = fs::canonical(t::TestChild()).string();
  for (const t::ChildProcess& child : t::ChildrenRunning(standIn)) {
    ADD_FAILURE() << "child " << child.pid << " (" << child.state << ") " << child.program << " was left";
  }
}

using Faults = t::WorldTest;

struct Script {
  std::string word;  // the call it answers ("l", "devices", "install", "shell"); empty: every call
  std::vector<std::string> lines;
};

struct FaultCase {
  const char* name;
  std::string tool;                                 // the tool replaced by the stand-in
  std::vector<Script> scripts;                      // "@LISTING" stands for a file holding aapt's real listing
  std::vector<std::string> stages;                  // the progress lines expected, in order
  std::string box;                                  // the one box expected; empty: none, the window closes by itself
  bool needsDevice = false;                         // a simulated device behind the real adb
  std::pair<std::string, std::string> listingEdit;  // replaced once in the listing, when set
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

FaultCase Fault(const char* name, std::string tool, std::vector<Script> scripts, std::vector<std::string> stages,
                std::string box, bool needsDevice = false, std::pair<std::string, std::string> listingEdit = {}) {
  return FaultCase{name,           std::move(tool), std::move(scripts),    std::move(stages),
                   std::move(box), needsDevice,     std::move(listingEdit)};
}

// The log's error line that goes with each box.
std::string ErrorLineFor(const std::string& box) {
  if (box == "APK file is not supported.") return "  Error: APK file is not supported.";
  if (box == "Failed to launch adb.") return "  Error: Launching adb failed.";
  if (box == "Failed to install APK.") return "  Error: Installation failed.";
  if (box == "Failed to launch application.") return "  Error: Launching application failed.";
  return "(no error line goes with " + box + ")";
}

class ToolFaults : public Faults, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ToolFaults, EndInTheProgramsOwnMessageOrGoOnAsDesigned) {
  const FaultCase& c = GetParam();
  SimulatedWorld world;
  fs::current_path(world.Scratch());
  Device* device = nullptr;
  if (c.needsDevice) {
    device = world.AddDevice();
    ASSERT_NE(device, nullptr) << world.AdbDevices();
  }
  const std::string apk = world.BuildApk("faults", t::LauncherManifest(kPackage));
  ASSERT_FALSE(apk.empty());
  const t::RunResult listing = t::Run({world.SdkRoot() + "platform-tools/aapt", "l", "-a", apk}, {}, 30000);
  ASSERT_NE(listing.out.find("Android manifest:"), std::string::npos) << listing.All();
  const std::string listingFile = world.Scratch() + "/listing.txt";
  t::WriteWholeFile(listingFile, c.listingEdit.first.empty()
                                     ? listing.out
                                     : Replaced(listing.out, c.listingEdit.first, c.listingEdit.second));

  const std::string standIn = UseStandIn(world, c.tool);
  for (const Script& script : c.scripts) {
    std::vector<std::string> lines;
    for (const std::string& line : script.lines) lines.push_back(Replaced(line, "@LISTING", listingFile));
    WriteScript(standIn, script.word, lines);
  }

  const ProgramRun run = t::DriveProgram(world, apk);

  std::vector<std::string> milestones = c.stages;
  if (!c.box.empty()) {
    milestones.push_back(ErrorLineFor(c.box));
  } else {
    // The stand-in adb lists emulator-5554.
    milestones = t::ThenStarted(milestones, kPackage + "/.MainActivity", device ? device->serial : "emulator-5554");
  }
  EXPECT_EQ(t::Milestones(run.log), milestones);
  if (c.box.empty()) {
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
    EXPECT_TRUE(run.closedByItself);
  } else {
    EXPECT_EQ(run.boxes, std::vector<std::string>{c.box});
    EXPECT_FALSE(run.closedByItself);
  }
  EXPECT_FALSE(Calls(standIn).empty()) << "the stand-in never ran";
  if (device != nullptr) {
    EXPECT_EQ(device->Events("install").size(), c.box.empty() ? 1u : 0u) << t::ReadWholeFile(device->record);
  }
  ExpectNoToolLeft();
}

const Script kOneDevice{"devices", {"text List of devices attached", "text emulator-5554\tdevice", "text "}};
const Script kInstalled{"install", {"text Performing Streamed Install", "text Success"}};
const Script kStarted{"shell", {"text Starting: Intent { cmp=com.example.faults/.MainActivity }"}};

// adb starting its server first: its two lines on standard error, `ms` apart, then the listing.
Script kServerStart(const char* ms) {
  return {
      "devices",
      {"text * daemon not running; starting now at tcp:5037", std::string("sleep ") + ms,
       "text * daemon started successfully", "text List of devices attached", "text emulator-5554\tdevice", "text "}};
}

INSTANTIATE_TEST_SUITE_P(
    Aapt, ToolFaults,
    ::testing::Values(Fault("Crashes", "aapt", {{"", {"crash segv"}}}, {kAnalysing}, "APK file is not supported."),
                      Fault("AbortsAfterTheMarker", "aapt", {{"", {"text Android manifest:", "crash abort"}}},
                            {kAnalysing}, "APK file is not supported."),
                      Fault("WritesGarbage", "aapt", {{"", {"random 65536 1"}}}, {kAnalysing},
                            "APK file is not supported."),
                      Fault("WritesNothing", "aapt", {{"", {"exit 0"}}}, {kAnalysing}, "APK file is not supported."),
                      // 100 MB before the listing: reading goes on to the end and finds it whole.
                      Fault("Writes100MBBeforeTheListing", "aapt",
                            {{"", {std::string("fill ") + k100MB, "file @LISTING"}}}, kAllStages, "", true),
                      // Whatever the chunks, the zero byte follows the whole listing.
                      Fault("WritesAZeroByteAndGarbageAfterTheListing", "aapt",
                            {{"", {"file @LISTING", "hex 00fffe00c0", "random 8192 2"}}}, kAllStages, "", true),
                      Fault("WritesInvalidUtf8InThePackage", "aapt", {{"", {"file @LISTING"}}}, {kAnalysing},
                            "APK file is not supported.", false,
                            {"package=\"com.example.faults\"", "package=\"com.example.f\xff\xc0\x80ults\""}),
                      // Read to end stops when the output closes; the tool is ended at the time-out.
                      Fault("ClosesItsOutputAndHangs", "aapt", {{"", {"file @LISTING", "close", "sleep 60000"}}},
                            {kAnalysing}, "APK file is not supported.")),
    t::RowName<FaultCase>);

INSTANTIATE_TEST_SUITE_P(
    Adb, ToolFaults,
    ::testing::Values(
        Fault("ListingCrashes", "adb", {{"devices", {"crash segv"}}}, {kAnalysing, kListing}, "Failed to launch adb."),
        Fault("ListingWritesGarbage", "adb", {{"devices", {"random 4096 3"}}}, {kAnalysing, kListing},
              "Failed to launch adb."),
        Fault("ListingWritesNothing", "adb", {{"devices", {"exit 0"}}}, {kAnalysing, kListing},
              "Failed to launch adb."),
        // The listing is whole at its blank line: the flood after it is cut off with the tool, and
        // the one device listed is used (the stand-in then answers the install with nothing).
        Fault("ListingWrites100MBAfterItsEnd", "adb",
              {{"devices",
                {"text List of devices attached", "text emulator-5554\tdevice", "text ",
                 std::string("fill ") + k100MB}}},
              {kAnalysing, kListing, kInstalling}, "Failed to install APK."),
        // A slow adb server start: the listing is read until it is whole, however long the start
        // takes within the time-out.
        Fault("ServerStartTakesNoTime", "adb", {kServerStart("0"), kInstalled, kStarted}, kAllStages, ""),
        Fault("ServerStartTakes1500ms", "adb", {kServerStart("1500"), kInstalled, kStarted}, kAllStages, ""),
        Fault("ServerStartTakes5s", "adb", {kServerStart("5000"), kInstalled, kStarted}, kAllStages, ""),
        // The listing's end is its blank line, not the pipe's: a tool that keeps its output open
        // does not hold the run up to the time-out, whose end would discard the answer.
        Fault("ListingStaysOpenAfterItsEnd", "adb",
              {{"devices", {"text List of devices attached", "text emulator-5554\tdevice", "text ", "sleep 30000"}},
               kInstalled,
               kStarted},
              kAllStages, ""),
        Fault("ListingHangsSilently", "adb", {{"devices", {"sleep 60000"}}}, {kAnalysing, kListing},
              "Failed to launch adb."),
        Fault("InstallAborts", "adb", {kOneDevice, {"install", {"text Performing Streamed Install", "crash abort"}}},
              {kAnalysing, kListing, kInstalling}, "Failed to install APK."),
        Fault("InstallWritesGarbage", "adb", {kOneDevice, {"install", {"random 1048576 4"}}},
              {kAnalysing, kListing, kInstalling}, "Failed to install APK."),
        Fault("InstallWrites100MBWithoutSuccess", "adb", {kOneDevice, {"install", {std::string("fill ") + k100MB}}},
              {kAnalysing, kListing, kInstalling}, "Failed to install APK."),
        Fault("InstallWrites100MBThenSuccess", "adb",
              {kOneDevice, {"install", {std::string("fill ") + k100MB, "text Success"}}, kStarted}, kAllStages, ""),
        Fault("InstallClosesItsOutputAndHangs", "adb",
              {kOneDevice, {"install", {"text Success", "close", "sleep 60000"}}}, {kAnalysing, kListing, kInstalling},
              "Failed to install APK."),
        // The launch answer only decides between refused and not: a crash that says nothing is no refusal.
        // am start always answers: nothing at all means the launch never reached the device.
        Fault("LaunchCrashes", "adb", {kOneDevice, kInstalled, {"shell", {"crash segv"}}}, kAllStages,
              "Failed to launch application."),
        Fault("LaunchWritesZeroBytesAndInvalidUtf8", "adb",
              {kOneDevice, kInstalled, {"shell", {"hex 5374617274696e673a20ff fe00c0af0a", "random 4096 5"}}},
              kAllStages, "")),
    t::RowName<FaultCase>);

// A lab's long list arrives in many chunks: every device is offered, "All devices" after them,
// and the last device chosen gets the install.
TEST_F(Faults, TwoHundredDevicesAreAllOffered) {
  SimulatedWorld world;
  const std::string apk = world.BuildApk("faults", t::LauncherManifest(kPackage));
  ASSERT_FALSE(apk.empty());
  const std::string standIn = UseStandIn(world, "adb");
  std::vector<std::string> listing = {"text List of devices attached"};
  for (int i = 0; i < 200; ++i) listing.push_back("text lab-device-" + std::to_string(i) + "\tdevice");
  listing.push_back("text ");
  WriteScript(standIn, "devices", listing);
  WriteScript(standIn, "install", kInstalled.lines);
  WriteScript(standIn, "shell", kStarted.lines);

  const ProgramRun run = t::DriveProgram(
      world, apk, [](const std::vector<std::string>& offered) { return static_cast<int>(offered.size()) - 2; });
  ASSERT_EQ(run.offered.size(), 201u);
  EXPECT_EQ(run.offered.front(), "lab-device-0    device");
  EXPECT_EQ(run.offered[199], "lab-device-199    device");
  EXPECT_EQ(run.offered.back(), "All devices (200)");
  EXPECT_TRUE(run.closedByItself);
  bool installedOnTheLast = false;
  for (const std::string& call : Calls(standIn)) {
    if (call.find("[install]") != std::string::npos)
      installedOnTheLast = call.find("[-s] [lab-device-199] [install]") != std::string::npos;
  }
  EXPECT_TRUE(installedOnTheLast) << ::testing::PrintToString(Calls(standIn));
  ExpectNoToolLeft();
}

// Closing the window cancels: the tool that runs is ended at once, silent or not, and nothing is
// launched after it. (One run per test: a program's application ends once.)
struct CloseCase {
  const char* name;
  std::vector<std::string> install;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class ClosingTheWindow : public Faults, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingTheWindow, EndsTheRunningToolAndLaunchesNothing) {
  const CloseCase& c = GetParam();
  SimulatedWorld world;
  const std::string apk = world.BuildApk("faults", t::LauncherManifest(kPackage));
  ASSERT_FALSE(apk.empty());
  const std::string standIn = UseStandIn(world, "adb");
  WriteScript(standIn, "devices", kOneDevice.lines);
  WriteScript(standIn, "install", c.install);
  WriteScript(standIn, "shell", kStarted.lines);

  const auto start = std::chrono::steady_clock::now();
  auto called = [&standIn](const std::string& word) {
    for (const std::string& call : Calls(standIn)) {
      if (call.find("[" + word + "]") != std::string::npos) return true;
    }
    return false;
  };
  const ProgramRun run = t::DriveProgram(world, apk, {}, -1, false, {}, [&] { return called("install"); });
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, std::chrono::seconds(40));  // far short of the stand-in's minute
  EXPECT_TRUE(run.sequenceEnded);
  EXPECT_TRUE(called("install"));
  EXPECT_FALSE(called("shell")) << ::testing::PrintToString(run.log);
  ExpectNoToolLeft();
}

INSTANTIATE_TEST_SUITE_P(Faults, ClosingTheWindow,
                         ::testing::Values(CloseCase{"SilentInstall",
                                                     {"text Performing Streamed Install", "sleep 60000"}},
                                           CloseCase{"SlowButNormalInstall", {"sleep 1500", "text Success"}}),
                         t::RowName<CloseCase>);

// A tool that is not there at all: aapt missing is reported by its path and ends the program;
// adb missing is reported after its empty answer is logged. (One run per test: a program's
// application ends once.)
struct MissingToolRow {
  const char* name;  // the tool's
};

void PrintTo(const MissingToolRow& row, std::ostream* out) { *out << row.name; }

class AMissingTool : public Faults, public ::testing::WithParamInterface<MissingToolRow> {};

TEST_P(AMissingTool, IsReportedAndNothingElseRuns) {
  const std::string tool = GetParam().name;
  SimulatedWorld world(/*withAdb=*/tool != "adb");
  const std::string apk = world.BuildApk("faults", t::LauncherManifest(kPackage));
  ASSERT_FALSE(apk.empty());
  if (tool == "aapt") fs::remove(world.SdkRoot() + "platform-tools/aapt");

  const ProgramRun run = t::DriveProgram(world, apk);

  if (tool == "aapt") {
    EXPECT_EQ(run.boxes, std::vector<std::string>{"\"" + world.SdkRoot() + "platform-tools/aapt\" not found."});
    EXPECT_TRUE(run.log.empty());
  } else {
    EXPECT_EQ(run.boxes, std::vector<std::string>{"Failed to launch adb."});
    EXPECT_EQ(run.log, (std::vector<std::string>{kAnalysing, kListing, "", "  Error: Launching adb failed."}));
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, AMissingTool, ::testing::Values(MissingToolRow{"aapt"}, MissingToolRow{"adb"}),
                         t::RowName<MissingToolRow>);

// How the stand-in writes an argument into its call log.
std::string Logged(const std::string& arg) { return testchild::Bracketed(arg); }

// Serials that are no valid UTF-8, with a zero byte after the list: the chooser offers what the
// runner decoded, and adb gets exactly the serial that was shown.
TEST_F(Faults, SerialsOfInvalidUtf8AreOfferedAndPassedAsShown) {
  SimulatedWorld world;
  const std::string apk = world.BuildApk("faults", t::LauncherManifest(kPackage));
  ASSERT_FALSE(apk.empty());
  const std::string adb = UseStandIn(world, "adb");
  // "List of devices attached\n", "emu\xff\xfe-1\tdevice\n", "emu\xc0\x80-2\tdevice\n\n\0junk"
  WriteScript(adb, "devices",
              {"hex 4c697374206f6620646576696365732061747461636865640a"
               "656d75fffe2d31096465766963650a"
               "656d75c0802d32096465766963650a0a006a756e6b"});
  WriteScript(adb, "install", kInstalled.lines);
  WriteScript(adb, "shell", kStarted.lines);

  const ProgramRun run = t::DriveProgram(world, apk, [](const std::vector<std::string>&) { return 1; });

  ASSERT_EQ(run.offered.size(), 3u);  // the two, then "All devices (2)"
  EXPECT_EQ(run.offered[0].rfind("emu", 0), 0u);
  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
  EXPECT_TRUE(run.closedByItself);
  const std::string serial = run.offered[1].substr(0, run.offered[1].find(' '));
  const std::vector<std::string> calls = Calls(adb);
  ASSERT_EQ(calls.size(), 4u);  // the listing, the install, the launch and the look at the app
  EXPECT_EQ(calls[1].rfind(Logged("-s") + " " + Logged(serial) + " " + Logged("install") + " " + Logged("-r") + " ", 0),
            0u)
      << calls[1];
  EXPECT_EQ(calls[2].rfind(Logged("-s") + " " + Logged(serial) + " " + Logged("shell"), 0), 0u) << calls[2];
  EXPECT_EQ(calls[3].rfind(Logged("-s") + " " + Logged(serial) + " " + Logged("shell"), 0), 0u) << calls[3];
}

// Watches the device's record for the stalled install and then breaks the link with `act`; acts
// anyway after 60 s, so nothing waits for ever.
class WhenInstallStalls {
 public:
  WhenInstallStalls(const Device& device, std::function<void()> act)
      : thread_([this, &device, act = std::move(act)] {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (!stop_ && device.Events("stall").empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
          sawStall_ = !device.Events("stall").empty();
          act();
        }) {}
  ~WhenInstallStalls() { Join(); }
  bool SawStall() {
    Join();
    return sawStall_;
  }

 private:
  void Join() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  std::atomic<bool> stop_{false};
  std::atomic<bool> sawStall_{false};
  std::thread thread_;
};

// The adb server of this world: the process that adb forked to serve the world's private port.
std::optional<pid_t> AdbServerOf(const SimulatedWorld& world) {
  const std::string port = "tcp:" + world.AdbEnvironment()[0].second;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file(entry.path() / "cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (cmdline.find(std::string("fork-server") + '\0') != std::string::npos &&
        cmdline.find(port + '\0') != std::string::npos) {
      return static_cast<pid_t>(std::stoi(pid));
    }
  }
  return std::nullopt;
}

TEST_F(Faults, TheAdbServerKilledDuringAnInstall) {
  SimulatedWorld world;
  Device* device = world.AddDevice(t::Options("cmd,shell_v2", {"--stall-installs"}));
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  const std::optional<pid_t> server = AdbServerOf(world);
  ASSERT_TRUE(server.has_value());
  const std::string apk = world.BuildApk("faults", t::LauncherManifest(kPackage));

  std::optional<WhenInstallStalls> killer;
  killer.emplace(*device, [&] { ::kill(*server, SIGKILL); });
  const ProgramRun run = t::DriveProgram(world, apk);

  EXPECT_TRUE(killer->SawStall()) << t::ReadWholeFile(device->record);
  EXPECT_EQ(t::Milestones(run.log),
            (std::vector<std::string>{kAnalysing, kListing, kInstalling, "  Error: Installation failed."}));
  EXPECT_EQ(run.boxes, std::vector<std::string>{"Failed to install APK."});
  EXPECT_TRUE(device->Events("start").empty());
}

TEST_F(Faults, TheDeviceVanishesDuringAnInstall) {
  SimulatedWorld world;
  Device* device = world.AddDevice(t::Options("cmd,shell_v2", {"--stall-installs"}));
  ASSERT_NE(device, nullptr) << world.AdbDevices();
  const std::string apk = world.BuildApk("faults", t::LauncherManifest(kPackage));

  std::optional<WhenInstallStalls> unplug;
  unplug.emplace(*device, [&] { device->process.Stop(5000); });
  const ProgramRun run = t::DriveProgram(world, apk);

  EXPECT_TRUE(unplug->SawStall()) << t::ReadWholeFile(device->record);
  EXPECT_EQ(t::Milestones(run.log),
            (std::vector<std::string>{kAnalysing, kListing, kInstalling, "  Error: Installation failed."}));
  EXPECT_EQ(run.boxes, std::vector<std::string>{"Failed to install APK."});
  EXPECT_TRUE(device->Events("start").empty());
}

}  // namespace
}  // namespace velmora::reliability
