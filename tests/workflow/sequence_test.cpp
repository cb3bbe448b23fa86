// The install-and-launch sequence driven through a recording host and a scripted runner: every
// scenario checks the exact log lines, boxes, tool command lines and their order.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/CommandLine.h"
#include "sdk/SdkTools.h"
#include "tests/support/Files.h"
#include "tests/support/RowName.h"
#include "workflow/DeviceList.h"
#include "workflow/Sequence.h"

namespace velmora::workflow {
namespace {

namespace fs = std::filesystem;
using Events = std::vector<std::string>;

// In a scripted answer, separates the answers of a command asked more than once, in turn.
constexpr char kNextAnswer = '\x1e';
// A scripted answer that begins with this says how the call ended ("exit N", "timed out", "not
// started", "missing", "cancelled": the window closed meanwhile), up to the first line break; the rest is the text.
// Without it the call finished with no exit status known, as from a tool that passes none back.
constexpr char kEnded = '\x1d';

std::string ExitingWith(int status, const std::string& text) {
  return kEnded + std::string("exit ") + std::to_string(status) + "\n" + text;
}
std::string Ending(const std::string& how) { return kEnded + how + "\n"; }

process::Captured Scripted(const std::string& answer) {
  if (!answer.starts_with(kEnded)) return {answer, process::CaptureEnd::Finished, std::nullopt};
  const std::size_t lineEnd = answer.find('\n');
  const std::string how = answer.substr(1, lineEnd - 1);
  const std::string text = lineEnd == std::string::npos ? std::string() : answer.substr(lineEnd + 1);
  if (how.starts_with("exit ")) return {text, process::CaptureEnd::Finished, std::stoi(how.substr(5))};
  if (how == "timed out") return {{}, process::CaptureEnd::TimedOut, std::nullopt};
  if (how == "not started") return {{}, process::CaptureEnd::NotStarted, std::nullopt};
  if (how == "cancelled") return {{}, process::CaptureEnd::Cancelled, std::nullopt};
  return {{}, process::CaptureEnd::Missing, std::nullopt};
}

// Everything the sequence does, in one ordered record, and the time that has passed: only the
// host's waits move it.
struct Recorder {
  Events events;
  std::int64_t clockMs = 0;
  std::string keptLine;  // the last line once the user keeps the window
  bool closed = false;   // the user closed the window
};

// A started emulator as the script says: it runs until the sequence has looked at it `checks`
// times, then reports `exitStatus`; without one it runs on.
struct EmulatorScript {
  bool starts = true;
  std::optional<int> exitStatus;
  int checks = 0;
};

class ScriptedProgram final : public process::WatchedProgram {
 public:
  explicit ScriptedProgram(EmulatorScript script) : script_(script) {}
  std::optional<int> ExitStatus() override {
    if (!script_.exitStatus || looked_++ < script_.checks) return std::nullopt;
    return script_.exitStatus;
  }

 private:
  EmulatorScript script_;
  int looked_ = 0;
};

// Answers each command by its text; a command given several answers gives them in turn, its last
// one again once they are used up (a tool polled until something changes).
using Answers = std::map<std::string, std::vector<std::string>>;

class ScriptedRunner final : public process::Runner {
 public:
  ScriptedRunner(Recorder& recorder, Answers answers, EmulatorScript emulator = {})
      : recorder_(recorder), answers_(std::move(answers)), emulator_(emulator) {}
  // A command that the script does not answer is not there.
  process::Captured Capture(const base::Command& command, int timeoutMs, process::ReadMode mode,
                            process::AnswerTest answerComplete) override {
    const std::string text = base::CommandText(command);
    const bool untilAnswer = mode == process::ReadMode::UntilAnswer;
    recorder_.events.push_back("run " + text + (untilAnswer ? " [until answer]" : "") +
                               (untilAnswer && answerComplete == nullptr ? " [no answer test]" : "") +
                               (timeoutMs == 10000 ? "" : " [timeout " + std::to_string(timeoutMs) + "]"));
    auto found = answers_.find(text);
    if (found == answers_.end() || found->second.empty()) return {{}, process::CaptureEnd::Missing, std::nullopt};
    std::size_t& next = given_[text];
    const std::vector<std::string>& answers = found->second;
    process::Captured call = Scripted(answers[std::min(next++, answers.size() - 1)]);
    // The window closed while the tool ran.
    if (call.end == process::CaptureEnd::Cancelled) recorder_.closed = true;
    return call;
  }
  bool StartProgram(const base::Command& command, bool waitForExit, int showState) override {
    recorder_.events.push_back("start " + base::CommandText(command) + (waitForExit ? " [wait]" : "") +
                               (showState == process::kShowNormal ? "" : " [show " + std::to_string(showState) + "]"));
    return true;
  }
  std::unique_ptr<process::WatchedProgram> StartWatchedProgram(const base::Command& command, int showState) override {
    recorder_.events.push_back("start watched " + base::CommandText(command) +
                               (showState == process::kShowNormal ? "" : " [show " + std::to_string(showState) + "]"));
    if (!emulator_.starts) return nullptr;
    return std::make_unique<ScriptedProgram>(emulator_);
  }

 private:
  Recorder& recorder_;
  Answers answers_;
  std::map<std::string, std::size_t> given_;
  EmulatorScript emulator_;
};

// A pick that closes the main window while the chooser is up: the chooser closes as a refusal.
constexpr int kCloseInstead = -2;

class RecordingHost final : public Host {
 public:
  // `waitsBeforeClose`: the window closes during that many-th wait (none when negative); `yes`:
  // the answer to every question.
  RecordingHost(Recorder& recorder, int pick, int waitsBeforeClose = -1, bool yes = false)
      : recorder_(recorder), pick_(pick), waitsLeft_(waitsBeforeClose), yes_(yes) {}
  void AppendLog(const std::string& text) override { recorder_.events.push_back("log " + text); }
  void ReplaceLastLog(const std::string& text) override { recorder_.events.push_back("replace " + text); }
  bool Wait(int ms) override {
    recorder_.events.push_back("wait " + std::to_string(ms));
    recorder_.clockMs += ms;
    if (waitsLeft_ >= 0 && --waitsLeft_ <= 0) recorder_.closed = true;
    return !recorder_.closed;
  }
  void ShowError(const std::string& text, const std::string& explanation) override {
    recorder_.events.push_back("box " + text + (explanation.empty() ? "" : " | " + explanation));
  }
  bool AskYesNo(const std::string& text, const std::string& explanation, const std::string& agreeButton,
                bool yesIsDefault) override {
    recorder_.events.push_back("ask " + text + " | " + explanation + " <" + agreeButton + "|Cancel>" +
                               (yesIsDefault ? " [yes]" : " [no]") + " -> " + (yes_ ? "yes" : "no"));
    return yes_;
  }
  void BeginStep(const std::string& line) override { recorder_.events.push_back("log " + line); }
  void EndStep() override {}
  void EndApplication() override { recorder_.events.push_back("end"); }
  void ArmClose(const std::string& keptLine) override {
    recorder_.events.push_back("arm close");
    recorder_.keptLine = keptLine;
  }
  bool HoldClose() override {
    recorder_.events.push_back("hold close");
    return true;
  }
  bool Closed() override { return recorder_.closed; }
  std::optional<std::size_t> ChooseDevice(const std::vector<std::string>& lines) override {
    std::string shown;
    for (const std::string& line : lines) shown += "[" + line + "]";
    recorder_.events.push_back("choose " + shown);
    if (pick_ == kCloseInstead) recorder_.closed = true;
    if (pick_ < 0) return std::nullopt;
    return static_cast<std::size_t>(pick_);
  }

 private:
  Recorder& recorder_;
  int pick_;
  int waitsLeft_;
  bool yes_;
};

// The program's looks at the launched app, on the recorder's clock.
AppWatch WatchOn(Recorder& recorder) {
  AppWatch watch;
  watch.clockMs = [&recorder] { return recorder.clockMs; };
  return watch;
}

// The scratch SDK lies in the folder "sdk" below the case's scratch folder, which is the current
// folder while the case runs: every path the sequence sees is relative, so that the tables of
// scenarios can name the commands before any case runs.
std::string Root() { return "sdk/"; }
std::string Apk(const std::string& name) { return Root() + "apks/" + name; }

constexpr int kOwnLimit = 0;  // the emulator wait's limit as the program has it

// A scratch SDK: <root>/platform-tools/aapt (unless left out), the program's folder below the root,
// and an APK file beside them.
class SequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::current_path(scratch_.Path());
    fs::create_directories(root_ / "platform-tools");
    fs::create_directories(root_ / "velmora");
    fs::create_directories(root_ / "apks" / "folder.apk");
    std::ofstream(root_ / "platform-tools" / "aapt") << "";
    std::ofstream(root_ / "apks" / "game.apk") << "PK";
    for (const char* split : {"arm64.apk", "x86_64.apk", "en.apk", "fr.apk", "camera.apk", "other.apk"}) {
      std::ofstream(root_ / "apks" / split) << "PK";
    }
    fs::create_symlink("game.apk", root_ / "apks" / "link.apk");
    fs::create_symlink("missing.apk", root_ / "apks" / "dangling.apk");
  }
  void TearDown() override { fs::current_path(previous_); }

  sdk::SdkTools Tools() const { return sdk::SdkTools::FromExecutable(Root() + "velmora/velmora", sdk::kPosixNaming); }

  Events Run(const std::string& apkPath, const std::map<std::string, std::string>& answers, int pick = 0,
             bool yes = false) {
    return Run(std::vector<std::string>{apkPath}, answers, pick, yes);
  }
  Events Run(const std::vector<std::string>& apkPaths, const std::map<std::string, std::string>& answers, int pick = 0,
             bool yes = false) {
    Answers each;
    for (const auto& [command, answer] : answers) {
      std::vector<std::string>& turns = each[command];
      std::size_t start = 0;
      for (std::size_t end = answer.find(kNextAnswer); end != std::string::npos;
           end = answer.find(kNextAnswer, start)) {
        turns.push_back(answer.substr(start, end - start));
        start = end + 1;
      }
      turns.push_back(answer.substr(start));
    }
    Recorder recorder;
    ScriptedRunner runner(recorder, std::move(each));
    RecordingHost host(recorder, pick, -1, yes);
    InstallAndLaunch(apkPaths, Tools(), runner, host, {}, WatchOn(recorder));
    return recorder.events;
  }

  // With an emulator program in the SDK, its runs scripted; the wait's clock is the recorder's. Its
  // limit and pace are the program's own unless `limitMs` sets another limit.
  Events RunWithEmulator(Answers answers, int pick, EmulatorScript emulator, int limitMs = kOwnLimit,
                         int waitsBeforeClose = -1) {
    fs::create_directories(root_ / "emulator");
    std::ofstream(root_ / "emulator" / "emulator") << "";
    Recorder recorder;
    ScriptedRunner runner(recorder, std::move(answers), emulator);
    RecordingHost host(recorder, pick, waitsBeforeClose);
    EmulatorWait wait;
    wait.clockMs = [&recorder] { return recorder.clockMs; };
    if (limitMs != kOwnLimit) wait.limitMs = limitMs;
    InstallAndLaunch(Apk("game.apk"), Tools(), runner, host, wait, WatchOn(recorder));
    return recorder.events;
  }

  const fs::path previous_ = fs::current_path();
  test::ScratchFolder scratch_{"sequence"};
  const fs::path root_ = Root();
};

const std::string kListing =
    "AndroidManifest.xml\nclasses.dex\n\nAndroid manifest:\n"
    "N: android=http://schemas.android.com/apk/res/android\n"
    "  E: manifest (line=2)\n"
    "    A: package=\"com.example.game\" (Raw: \"com.example.game\")\n"
    "    E: application (line=3)\n"
    "      E: activity (line=4)\n"
    "        A: android:name(0x01010003)=\".ui.StartActivity\" (Raw: \".ui.StartActivity\")\n"
    "        E: intent-filter (line=5)\n"
    "          E: action (line=6)\n"
    "            A: android:name(0x01010003)=\"android.intent.action.MAIN\" (Raw: \"android.intent.action.MAIN\")\n"
    "          E: category (line=7)\n"
    "            A: android:name(0x01010003)=\"android.intent.category.LAUNCHER\" (Raw: "
    "\"android.intent.category.LAUNCHER\")\n";

// The first look at the launched app: nothing answers it here, so the watch ends.
std::string PidofBy(const std::string& adb) { return "run " + adb + " shell pidof com.example.game"; }

// The line that says the launch worked, before the close is armed.
std::string StartedOn(const std::string& device) {
  return "log > Started com.example.game/.ui.StartActivity on " + device + ". Closing in 3 s.";
}

const std::string kOneDevice = "List of devices attached\nemulator-5554\tdevice\n\n";
const std::string kTwoDevices = "List of devices attached\nemulator-5554\tdevice\nemulator-5556\tdevice\n\n";
const std::string kStreamedSuccess = "Performing Streamed Install\nSuccess\n";
const std::string kStarting = "Starting: Intent { cmp=com.example.game/.ui.StartActivity }\n";
// Wireless debugging names a device by its service: spaces and parentheses in the serial.
const std::string kWirelessSerial = "adb-R5CT30ABCDE-Xy1Zab (2)._adb-tls-connect._tcp";
const std::string kPhoneAndWireless =
    "List of devices attached\r\nR58M12ABCDE\tdevice\r\n" + kWirelessSerial + "\tdevice\r\n\r\n";
const std::string kAdbLinesThenOneDevice =
    "List of devices attached\nadb server version (40) doesn't match this client (41); killing...\n"
    "* daemon started successfully *\nemulator-5556\tdevice\n\n";

struct ScenarioRow {
  const char* name;
  std::string apk;
  std::map<std::string, std::string> answers;
  int pick;
  Events expected;
};

void PrintTo(const ScenarioRow& row, std::ostream* out) { *out << row.name; }

std::vector<ScenarioRow> ScenarioRows() {
  const std::string adb = "\"" + Root() + "platform-tools/adb\"";
  const std::string game = Apk("game.apk");
  const std::string aapt = "\"" + Root() + "platform-tools/aapt\" l -a \"" + game + "\"";
  const std::string devices = adb + " devices";
  const std::string install = adb + " install -r \"" + game + "\"";
  const std::string launch = adb + " shell am start -n com.example.game/.ui.StartActivity";
  const std::string installSecond = adb + " -s emulator-5556 install -r \"" + game + "\"";
  const std::string launchSecond = adb + " -s emulator-5556 shell am start -n com.example.game/.ui.StartActivity";
  const std::string installWireless = adb + " -s \"" + kWirelessSerial + "\" install -r \"" + game + "\"";
  const std::string launchWireless =
      adb + " -s \"" + kWirelessSerial + "\" shell am start -n com.example.game/.ui.StartActivity";

  const Events throughDevices = {"log > Analysing APK file...", "run " + aapt,
                                 "log > Loading list of attached devices...", "run " + devices + " [until answer]"};
  auto then = [&](Events more) {
    Events all = throughDevices;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };

  return {
      {"no argument", "", {}, 0, {"box \"\" not found.", "end"}},
      {"a folder is not an APK", Apk("folder.apk"), {}, 0, {"box \"" + Apk("folder.apk") + "\" not found.", "end"}},
      {"a dangling link is not an APK",
       Apk("dangling.apk"),
       {},
       0,
       {"box \"" + Apk("dangling.apk") + "\" not found.", "end"}},
      {"analysis fails",
       game,
       {{aapt, "ERROR: dump failed because no AndroidManifest.xml found\n"}},
       0,
       {"log > Analysing APK file...", "run " + aapt, "log   Error: APK file is not supported.",
        "box APK file is not supported. | aapt found no Android manifest in it: it is not an APK, or it is "
        "damaged."}},
      // The box says which of the ways of not listing it was.
      {"adb missing",
       game,
       {{aapt, kListing}},
       0,
       then({"log ", "log   Error: Launching adb failed.",
             "box Failed to launch adb. | There is no adb at \"" + Root() + "platform-tools/adb\"."})},
      {"adb there but not startable",
       game,
       {{aapt, kListing}, {devices, Ending("not started")}},
       0,
       then({"log ", "log   Error: Launching adb failed.",
             "box Failed to launch adb. | \"" + Root() +
                 "platform-tools/adb\" is there but could not be started; check that it is a program for this "
                 "computer and that it may be run."})},
      {"adb silent until the time-out",
       game,
       {{aapt, kListing}, {devices, Ending("timed out")}},
       0,
       then({"log ", "log   Error: Launching adb failed.",
             "box Failed to launch adb. | adb did not finish within 10 s and was ended."})},
      {"adb answers no list",
       game,
       {{aapt, kListing}, {devices, "adb: usage: unknown command devices\n"}},
       0,
       then({"log adb: usage: unknown command devices\n", "log   Error: Launching adb failed.",
             "box Failed to launch adb. | adb answered, but not with a list of devices; the log shows what it "
             "said."})},
      {"adb answers no list and a failed exit",
       game,
       {{aapt, kListing}, {devices, ExitingWith(1, "adb: usage: unknown command devices\n")}},
       0,
       then({"log adb: usage: unknown command devices\n", "log   Error: Launching adb failed.",
             "box Failed to launch adb. | adb ended with exit status 1, which is no success; the log shows what it "
             "said."})},
      {"no device",
       game,
       {{aapt, kListing}, {devices, "List of devices attached\n\n"}},
       0,
       then({"log List of devices attached\n\n", "log   Error: No device is attached.",
             "box First you must start an emulator. | Connect a device with USB debugging turned on, or start an "
             "emulator.",
             "start \"" + Root() + "avd manager\""})},
      {"two devices refused",
       game,
       {{aapt, kListing}, {devices, kTwoDevices}},
       -1,
       then({"log " + kTwoDevices, "choose [emulator-5554    device][emulator-5556    device][All devices (2)]",
             "log   Error: You must choose a device.", "box You must choose an emulator."})},
      {"two devices, second chosen",
       game,
       {{aapt, kListing}, {devices, kTwoDevices}, {installSecond, kStreamedSuccess}, {launchSecond, kStarting}},
       1,
       then({"log " + kTwoDevices, "choose [emulator-5554    device][emulator-5556    device][All devices (2)]",
             "log > Installing APK file...", "run " + installSecond, "log " + kStreamedSuccess,
             "log > Launching application...", "run " + launchSecond, "log " + kStarting, StartedOn("emulator-5556"),
             "arm close", "wait 500", PidofBy(adb + " -s emulator-5556")})},
      {"a serial with spaces and parentheses chosen goes to adb whole",
       game,
       {{aapt, kListing},
        {devices, kPhoneAndWireless},
        {installWireless, kStreamedSuccess},
        {launchWireless, kStarting}},
       1,
       then({"log " + kPhoneAndWireless,
             "choose [R58M12ABCDE    device][" + kWirelessSerial + "    device][All devices (2)]",
             "log > Installing APK file...", "run " + installWireless, "log " + kStreamedSuccess,
             "log > Launching application...", "run " + launchWireless, "log " + kStarting, StartedOn(kWirelessSerial),
             "arm close", "wait 500", PidofBy(adb + " -s \"" + kWirelessSerial + "\"")})},
      {"install fails",
       game,
       {{aapt, kListing},
        {devices, kOneDevice},
        {install,
         "Performing Streamed Install\nadb: failed to install x.apk: Failure [INSTALL_FAILED_OLDER_SDK: "
         "Requires newer sdk version #99 (current version is #29)]\n"}},
       0,
       then({"log " + kOneDevice, "log > Installing APK file...", "run " + install,
             "log Performing Streamed Install\nadb: failed to install x.apk: Failure [INSTALL_FAILED_OLDER_SDK: "
             "Requires newer sdk version #99 (current version is #29)]\n",
             "log   Error: Installation failed.",
             "box Failed to install APK. | The app needs a newer Android version than the device has."})},
      {"success in a path is no success",
       game,
       {{aapt, kListing},
        {devices, kOneDevice},
        {install, "adb: failed to install /tmp/success.apk: Failure [INSTALL_FAILED_INVALID_APK]\n"}},
       0,
       then({"log " + kOneDevice, "log > Installing APK file...", "run " + install,
             "log adb: failed to install /tmp/success.apk: Failure [INSTALL_FAILED_INVALID_APK]\n",
             "log   Error: Installation failed.",
             "box Failed to install APK. | The APK file is damaged or incomplete; build or download it again."})},
      {"launch refused",
       game,
       {{aapt, kListing},
        {devices, kOneDevice},
        {install, "SUCCESS\r\n"},
        {launch,
         "Starting: Intent { cmp=com.example.game/.ui.StartActivity }\nError type 3\nError: Activity class "
         "{com.example.game/com.example.game.ui.StartActivity} does not exist.\n"}},
       0,
       then({"log " + kOneDevice, "log > Installing APK file...", "run " + install, "log SUCCESS\r\n",
             "log > Launching application...", "run " + launch,
             "log Starting: Intent { cmp=com.example.game/.ui.StartActivity }\nError type 3\nError: Activity class "
             "{com.example.game/com.example.game.ui.StartActivity} does not exist.\n",
             "log   Error: Launching application failed.",
             "box Failed to launch application. | The activity to start is not in the installed app; check the "
             "launcher activity that the APK's manifest names."})},
      {"launch denied by an exception",
       game,
       {{aapt, kListing},
        {devices, kOneDevice},
        {install, kStreamedSuccess},
        {launch,
         "Starting: Intent { cmp=com.example.game/.ui.StartActivity }\n"
         "java.lang.SecurityException: Permission Denial: starting Intent\n"}},
       0,
       then({"log " + kOneDevice, "log > Installing APK file...", "run " + install, "log " + kStreamedSuccess,
             "log > Launching application...", "run " + launch,
             "log Starting: Intent { cmp=com.example.game/.ui.StartActivity }\n"
             "java.lang.SecurityException: Permission Denial: starting Intent\n",
             "log   Error: Launching application failed.",
             "box Failed to launch application. | The device did not let the activity be started from outside the "
             "app (a permission denial); check what its manifest requires of other programs that start it."})},
      // adb's exit status, where it passes one back, must agree with the answer.
      {"install says Success but adb ends with exit status 1",
       game,
       {{aapt, kListing}, {devices, kOneDevice}, {install, ExitingWith(1, "Success\n")}},
       0,
       then({"log " + kOneDevice, "log > Installing APK file...", "run " + install, "log Success\n",
             "log   Error: Installation failed.",
             "box Failed to install APK. | adb ended with exit status 1, which is no success; the log shows what it "
             "said."})},
      {"install ended at the time-out",
       game,
       {{aapt, kListing}, {devices, kOneDevice}, {install, Ending("timed out")}},
       0,
       then({"log " + kOneDevice, "log > Installing APK file...", "run " + install, "log ",
             "log   Error: Installation failed.",
             "box Failed to install APK. | adb did not finish within 10 s and was ended."})},
      {"launch ended at the time-out",
       game,
       {{aapt, kListing}, {devices, kOneDevice}, {install, kStreamedSuccess}, {launch, Ending("timed out")}},
       0,
       then({"log " + kOneDevice, "log > Installing APK file...", "run " + install, "log " + kStreamedSuccess,
             "log > Launching application...", "run " + launch, "log ", "log   Error: Launching application failed.",
             "box Failed to launch application. | adb did not finish within 10 s and was ended."})},
      {"launch warning still counts as launched",
       game,
       {{aapt, kListing},
        {devices, kOneDevice},
        {install, kStreamedSuccess},
        {launch,
         "Starting: Intent { cmp=com.example.game/.ui.StartActivity }\nWarning: Activity not started, its "
         "current task has been brought to the front\n"}},
       0,
       then({"log " + kOneDevice, "log > Installing APK file...", "run " + install, "log " + kStreamedSuccess,
             "log > Launching application...", "run " + launch,
             "log Starting: Intent { cmp=com.example.game/.ui.StartActivity }\nWarning: Activity not started, its "
             "current task has been brought to the front\n",
             StartedOn("emulator-5554"), "arm close", "wait 500", PidofBy(adb)})},
      {"adb's own lines after the header are no devices",
       game,
       {{aapt, kListing}, {devices, kAdbLinesThenOneDevice}, {install, kStreamedSuccess}, {launch, kStarting}},
       0,
       then({"log " + kAdbLinesThenOneDevice, "log > Installing APK file...", "run " + install,
             "log " + kStreamedSuccess, "log > Launching application...", "run " + launch, "log " + kStarting,
             StartedOn("emulator-5556"), "arm close", "wait 500", PidofBy(adb)})},
      {"happy path, one device",
       game,
       {{aapt, kListing},
        {devices, kOneDevice},
        {install, "Performing Push Install\ngame.apk: 1 file pushed.\nSuccess\n"},
        {launch, kStarting}},
       0,
       then({"log " + kOneDevice, "log > Installing APK file...", "run " + install,
             "log Performing Push Install\ngame.apk: 1 file pushed.\nSuccess\n", "log > Launching application...",
             "run " + launch, "log " + kStarting, StartedOn("emulator-5554"), "arm close", "wait 500", PidofBy(adb)})},
  };
}

class SequenceScenarios : public SequenceTest, public ::testing::WithParamInterface<ScenarioRow> {};

TEST_P(SequenceScenarios, LogTheirStepsAndCallTheTools) {
  const ScenarioRow& s = GetParam();
  EXPECT_EQ(Run(s.apk, s.answers, s.pick), s.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, SequenceScenarios, ::testing::ValuesIn(ScenarioRows()), test::RowName<ScenarioRow>);

// No device attached, and the SDK has an emulator program: its virtual devices offered, the chosen
// one started and waited for, the seconds shown in one line, then the install on its serial.
struct EmulatorRow {
  const char* name;
  Answers answers;
  int pick;
  EmulatorScript emulator;
  int limitMs;
  int waitsBeforeClose;
  Events expected;
};

void PrintTo(const EmulatorRow& row, std::ostream* out) { *out << row.name; }

std::vector<EmulatorRow> EmulatorRows() {
  const std::string adb = "\"" + Root() + "platform-tools/adb\"";
  const std::string emulator = "\"" + Root() + "emulator/emulator\"";
  const std::string game = Apk("game.apk");
  const std::string aapt = "\"" + Root() + "platform-tools/aapt\" l -a \"" + game + "\"";
  const std::string devices = adb + " devices";
  const std::string list = emulator + " -list-avds";
  const std::string serial = "emulator-40212";
  const std::string booted = adb + " -s " + serial + " shell getprop sys.boot_completed";
  const std::string install = adb + " -s " + serial + " install -r \"" + game + "\"";
  const std::string launch = adb + " -s " + serial + " shell am start -n com.example.game/.ui.StartActivity";
  const std::string noDevice = "List of devices attached\n\n";
  const std::string offline = "List of devices attached\n" + serial + "\toffline\n\n";
  const std::string ready = "List of devices attached\n" + serial + "\tdevice\n\n";
  const std::string avds =
      "INFO    | Storing crashdata in: /tmp/android-user/emu-crash-34.1.19.db\nPixel_7_API_34\nSmall_Phone\n";

  const Events throughNoDevice = {
      "log > Analysing APK file...",        "run " + aapt,     "log > Loading list of attached devices...",
      "run " + devices + " [until answer]", "log " + noDevice, "run " + list + " [until answer] [no answer test]"};
  const Events partsNoDevice = {
      "log   Error: No device is attached.",
      "box First you must start an emulator. | Connect a device with USB debugging turned on, or start an emulator.",
      "start \"" + Root() + "avd manager\""};
  const Events offered = {"log > No device is attached; an emulator can be started.",
                          "choose [Pixel_7_API_34][Small_Phone]"};
  const Events started = {"log > Starting emulator Small_Phone...", "start watched " + emulator + " -avd Small_Phone"};
  const std::string poll = "run " + devices + " [until answer]";
  const std::string askBooted = "run " + booted + " [until answer] [no answer test]";
  auto join = [](std::initializer_list<Events> parts) {
    Events all;
    for (const Events& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  // A wait that sees no emulator yet, `seconds` into it.
  auto nothingYet = [&](int seconds) {
    return Events{poll,
                  (seconds == 0 ? "log " : "replace ") + std::string("> Waiting for the emulator to boot... ") +
                      std::to_string(seconds) + " s",
                  "wait 1000"};
  };

  // An emulator listed at the first look that never boots, up to a limit of `seconds`.
  auto neverBooted = [&](int seconds) {
    Events events = {poll, askBooted, "log > Waiting for the emulator to boot... 0 s", "wait 1000"};
    for (int second = 1; second <= seconds; ++second) {
      events.push_back(askBooted);
      events.push_back("replace > Waiting for the emulator to boot... " + std::to_string(second) + " s");
      if (second < seconds) events.push_back("wait 1000");
    }
    const std::string within = " did not boot within " + std::to_string(seconds) + " s.";
    events.push_back("log   Error: The emulator" + within);
    events.push_back("box The emulator Small_Phone" + within + " | It is left running: try again once it has booted.");
    return events;
  };

  return {
      {"no virtual device: the no-device path as without an emulator",
       {{aapt, {kListing}}, {devices, {noDevice}}, {list, {"INFO    | Android emulator version 34.1.19\n\n"}}},
       0,
       {},
       kOwnLimit,
       -1,
       join({throughNoDevice, partsNoDevice})},
      {"the chooser refused: the no-device path",
       {{aapt, {kListing}}, {devices, {noDevice}}, {list, {avds}}},
       -1,
       {},
       kOwnLimit,
       -1,
       join({throughNoDevice, offered, partsNoDevice})},
      {"the second chosen boots and gets the APK",
       {{aapt, {kListing}},
        {devices, {noDevice, noDevice, offline, ready}},
        {list, {avds}},
        {booted, {"0\n", "\r\n1\r\n"}},
        {install, {kStreamedSuccess}},
        {launch, {kStarting}}},
       1,
       {},
       kOwnLimit,
       -1,
       join({throughNoDevice,
             offered,
             started,
             nothingYet(0),
             nothingYet(1),
             {poll, askBooted, "replace > Waiting for the emulator to boot... 2 s", "wait 1000", askBooted,
              "replace > Waiting for the emulator to boot... 3 s", "log > Installing APK file...", "run " + install,
              "log " + kStreamedSuccess, "log > Launching application...", "run " + launch, "log " + kStarting,
              StartedOn(serial), "arm close", "wait 500", PidofBy(adb + " -s " + serial)}})},
      {"the emulator cannot be started",
       {{aapt, {kListing}}, {devices, {noDevice}}, {list, {avds}}},
       1,
       {false, {}, 0},
       kOwnLimit,
       -1,
       join({throughNoDevice,
             offered,
             started,
             {"log   Error: Starting the emulator failed.",
              "box The emulator could not be started. | The emulator Small_Phone could not be started."}})},
      {"the emulator has ended at the first look: nothing else runs",
       {{aapt, {kListing}}, {devices, {noDevice}}, {list, {avds}}},
       1,
       {true, 1, 0},
       kOwnLimit,
       -1,
       join({throughNoDevice,
             offered,
             started,
             {poll, "log > Waiting for the emulator to boot... 0 s",
              "log   Error: The emulator ended with exit status 1.",
              "box The emulator could not be started. | The emulator Small_Phone ended before it had booted (exit "
              "status 1)."}})},
      {"the emulator ends later, before it is listed",
       {{aapt, {kListing}}, {devices, {noDevice}}, {list, {avds}}},
       1,
       {true, 139, 1},
       kOwnLimit,
       -1,
       join({throughNoDevice,
             offered,
             started,
             nothingYet(0),
             {poll, "replace > Waiting for the emulator to boot... 1 s",
              "log   Error: The emulator ended with exit status 139.",
              "box The emulator could not be started. | The emulator Small_Phone ended before it had booted (exit "
              "status 139)."}})},
      // Closing the emulator's window ends it with status 0, before it has booted all the same.
      {"the emulator's window closed before it booted: exit status 0",
       {{aapt, {kListing}}, {devices, {noDevice}}, {list, {avds}}},
       1,
       {true, 0, 1},
       kOwnLimit,
       -1,
       join({throughNoDevice,
             offered,
             started,
             nothingYet(0),
             {poll, "replace > Waiting for the emulator to boot... 1 s",
              "log   Error: The emulator ended with exit status 0.",
              "box The emulator could not be started. | The emulator Small_Phone ended before it had booted (exit "
              "status 0)."}})},
      {"listed but never booted: the time limit",
       {{aapt, {kListing}}, {devices, {noDevice, ready}}, {list, {avds}}, {booted, {""}}},
       1,
       {},
       2000,
       -1,
       join({throughNoDevice,
             offered,
             started,
             {poll, askBooted, "log > Waiting for the emulator to boot... 0 s", "wait 1000", askBooted,
              "replace > Waiting for the emulator to boot... 1 s", "wait 1000", askBooted,
              "replace > Waiting for the emulator to boot... 2 s", "log   Error: The emulator did not boot within 2 s.",
              "box The emulator Small_Phone did not boot within 2 s. | It is left running: try again once it has "
              "booted."}})},
      {"listed but never booted: the wait's own limit is five minutes",
       {{aapt, {kListing}}, {devices, {noDevice, ready}}, {list, {avds}}, {booted, {""}}},
       1,
       {},
       kOwnLimit,
       -1,
       join({throughNoDevice, offered, started, neverBooted(300)})},
      {"the window closed while waiting: the wait and the sequence end",
       {{aapt, {kListing}}, {devices, {noDevice}}, {list, {avds}}},
       0,
       {},
       kOwnLimit,
       2,
       join({throughNoDevice,
             {"log > No device is attached; an emulator can be started.", "choose [Pixel_7_API_34][Small_Phone]",
              "log > Starting emulator Pixel_7_API_34...", "start watched " + emulator + " -avd Pixel_7_API_34"},
             nothingYet(0),
             nothingYet(1)})},
  };
}

class EmulatorScenarios : public SequenceTest, public ::testing::WithParamInterface<EmulatorRow> {};

TEST_P(EmulatorScenarios, StartWaitForAndUseTheChosenEmulator) {
  const EmulatorRow& s = GetParam();
  EXPECT_EQ(RunWithEmulator(s.answers, s.pick, s.emulator, s.limitMs, s.waitsBeforeClose), s.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, EmulatorScenarios, ::testing::ValuesIn(EmulatorRows()), test::RowName<EmulatorRow>);

// An SDK without the emulator program runs none: the no-device path exactly as before. The box says
// what would do instead, and that the emulator manager, which is there, opens.
TEST_F(SequenceTest, NoEmulatorProgramRunsNothingMore) {
  fs::create_directories(root_ / "emulator" / "emulator");  // a folder is no program
  std::ofstream(root_ / "avd manager") << "";
  const std::string adb = "\"" + Root() + "platform-tools/adb\"";
  const Events events =
      Run(Apk("game.apk"), {{"\"" + Root() + "platform-tools/aapt\" l -a \"" + Apk("game.apk") + "\"", kListing},
                            {adb + " devices", "List of devices attached\n\n"}});
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(Events(events.end() - 3, events.end()),
            (Events{"log   Error: No device is attached.",
                    "box First you must start an emulator. | Connect a device with USB debugging turned on, or start "
                    "an emulator. The emulator manager opens when you close this message.",
                    "start \"" + Root() + "avd manager\""}));
}

// What the launch answer must say for the launch to count: `am start` always prints "Starting:";
// errors, exceptions, adb's own failures and cmd's (a device still starting) are refusals.
struct LaunchRow {
  const char* name;
  std::string answer;
  bool launched;
};

void PrintTo(const LaunchRow& row, std::ostream* out) { *out << row.name; }

class LaunchAnswer : public SequenceTest, public ::testing::WithParamInterface<LaunchRow> {};

TEST_P(LaunchAnswer, CountsOnlyWhenItSaysStarting) {
  const std::string adb = "\"" + Root() + "platform-tools/adb\"";
  const std::string game = Apk("game.apk");
  const std::string aapt = "\"" + Root() + "platform-tools/aapt\" l -a \"" + game + "\"";
  const std::string launch = adb + " shell am start -n com.example.game/.ui.StartActivity";
  const Events events = Run(game, {{aapt, kListing},
                                   {adb + " devices", kOneDevice},
                                   {adb + " install -r \"" + game + "\"", kStreamedSuccess},
                                   {launch, GetParam().answer}});
  ASSERT_FALSE(events.empty());
  if (GetParam().launched) {
    EXPECT_NE(std::find(events.begin(), events.end(), "arm close"), events.end());
  } else {
    EXPECT_TRUE(events.back().starts_with("box Failed to launch application.")) << events.back();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LaunchAnswer,
    ::testing::ValuesIn(std::vector<LaunchRow>{
        {"started another package's activity", "Starting: Intent { cmp=com.example.exceptions/.Main }\n", true},
        {"started, CRLF", "Starting: Intent { cmp=com.example.game/.ui.StartActivity }\r\n", true},
        {"nothing", "", false},
        {"blanks", " \r\n", false},
        {"an error type", "Error type 3\n", false},
        {"device offline", "adb: device offline\n", false},
        {"device not found", "adb: error: failed to get feature set: device 'emulator-5554' not found\n", false},
        {"device unauthorized", "error: device unauthorized.\n", false},
        {"the activity service not there yet", "cmd: Can't find service: activity\n", false},
        {"an exception after the start line",
         "Starting: Intent { cmp=a/.B }\nException occurred while executing 'start':\n", false},
        {"a failed transaction", "cmd: Failure calling service activity: Failed transaction (2147483646)\n", false},
        {"started, adb's exit status 0", ExitingWith(0, kStarting), true},
        {"started, but adb's exit status 255", ExitingWith(255, kStarting), false},
        {"adb missing at the launch", Ending("missing"), false},
    }),
    test::RowName<LaunchRow>);

// An install failure with a remedy: asked first where the user must agree, applied at most once
// with the same device, and judged like the first answer.
struct RemedyRow {
  const char* name;
  std::map<std::string, std::string> answers;
  bool yes;
  Events expected;
};

void PrintTo(const RemedyRow& row, std::ostream* out) { *out << row.name; }

// The events after the install's first try on the second of two devices.
std::vector<RemedyRow> RemedyRows() {
  const std::string adb = "\"" + Root() + "platform-tools/adb\" -s emulator-5556";
  const std::string game = Apk("game.apk");
  const std::string install = adb + " install -r \"" + game + "\"";
  const std::string launch = adb + " shell am start -n com.example.game/.ui.StartActivity";
  const std::string incompatible =
      "adb: failed to install x.apk: Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.example.game "
      "signatures do not match previously installed version; ignoring!]\n";
  const std::string downgrade =
      "Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: Update version code 34 is older than current "
      "35]\n";
  const std::string testOnly = "adb: failed to install x.apk: Failure [INSTALL_FAILED_TEST_ONLY: installPackageLI]\n";
  const std::string storage = "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n";
  const std::string oldTarget =
      "Failure [INSTALL_FAILED_DEPRECATED_SDK_VERSION: App package must target at least SDK version 23, but found "
      "18]\n";
  const std::string kSigned = "The app on the device is signed with a different key than this APK.";
  const std::string kUninstallQuestion =
      "Uninstall the app from the device and install this APK? The app's data on the device will be lost.";
  const std::string kStorage = "The device has too little free storage; free some space on it and try again.";
  const Events head = {"log " + kTwoDevices,
                       "choose [emulator-5554    device][emulator-5556    device][All devices (2)]",
                       "log > Installing APK file...", "run " + install};
  auto then = [&](Events more) {
    Events all = head;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const Events launched = {"log > Launching application...",
                           "run " + launch,
                           "log " + kStarting,
                           StartedOn("emulator-5556"),
                           "arm close",
                           "wait 500",
                           PidofBy(adb)};
  auto andLaunched = [&](Events more) {
    more.insert(more.end(), launched.begin(), launched.end());
    return then(more);
  };

  return {
      {"another signer, Yes: uninstalled, installed, launched",
       {{install, incompatible + kNextAnswer + kStreamedSuccess}, {adb + " uninstall com.example.game", "Success\n"}},
       true,
       andLaunched({"log " + incompatible,
                    "ask Failed to install APK. | " + kSigned + " " + kUninstallQuestion +
                        " <Uninstall and Install|Cancel> [no] -> yes",
                    "log > Uninstalling com.example.game...", "run " + adb + " uninstall com.example.game",
                    "log Success\n", "log > Installing APK file...", "run " + install, "log " + kStreamedSuccess})},
      {"another signer, No: nothing more",
       {{install, incompatible}},
       false,
       then({"log " + incompatible,
             "ask Failed to install APK. | " + kSigned + " " + kUninstallQuestion +
                 " <Uninstall and Install|Cancel> [no] -> no",
             "log   Error: Installation failed."})},
      {"another signer, Yes, but the uninstall fails",
       {{install, incompatible}, {adb + " uninstall com.example.game", "Failure [DELETE_FAILED_INTERNAL_ERROR]\n"}},
       true,
       then({"log " + incompatible,
             "ask Failed to install APK. | " + kSigned + " " + kUninstallQuestion +
                 " <Uninstall and Install|Cancel> [no] -> yes",
             "log > Uninstalling com.example.game...", "run " + adb + " uninstall com.example.game",
             "log Failure [DELETE_FAILED_INTERNAL_ERROR]\n", "log   Error: Installation failed.",
             "box Failed to install APK. | The app could not be uninstalled from the device."})},
      {"another signer, Yes, uninstalled, but the install fails again: no other try",
       {{install, incompatible + kNextAnswer + storage}, {adb + " uninstall com.example.game", "Success\n"}},
       true,
       then({"log " + incompatible,
             "ask Failed to install APK. | " + kSigned + " " + kUninstallQuestion +
                 " <Uninstall and Install|Cancel> [no] -> yes",
             "log > Uninstalling com.example.game...", "run " + adb + " uninstall com.example.game", "log Success\n",
             "log > Installing APK file...", "run " + install, "log " + storage, "log   Error: Installation failed.",
             "box Failed to install APK. | " + kStorage})},
      {"newer version on the device, Yes: installed with -d",
       {{install, downgrade}, {adb + " install -r -d \"" + game + "\"", kStreamedSuccess}},
       true,
       andLaunched({"log " + downgrade,
                    "ask Failed to install APK. | The device has a newer version of this app (version code 35) than "
                    "this APK (version code 34). Install this older version anyway, keeping the app's data? <Install "
                    "Anyway|Cancel> [yes] -> "
                    "yes",
                    "log > Installing APK file again, allowing a downgrade...",
                    "run " + adb + " install -r -d \"" + game + "\"", "log " + kStreamedSuccess})},
      {"old target, Yes: installed with --bypass-low-target-sdk-block",
       {{install, oldTarget}, {adb + " install -r --bypass-low-target-sdk-block \"" + game + "\"", kStreamedSuccess}},
       true,
       andLaunched({"log " + oldTarget,
                    "ask Failed to install APK. | The APK targets an Android version too old for this device. Install "
                    "it anyway? <Install Anyway|Cancel> [yes] -> yes",
                    "log > Installing APK file again, allowing an old target Android version...",
                    "run " + adb + " install -r --bypass-low-target-sdk-block \"" + game + "\"",
                    "log " + kStreamedSuccess})},
      {"test-only: installed with -t without a question",
       {{install, testOnly}, {adb + " install -r -t \"" + game + "\"", kStreamedSuccess}},
       false,
       andLaunched({"log " + testOnly, "log > Installing APK file again, allowing a test-only APK...",
                    "run " + adb + " install -r -t \"" + game + "\"", "log " + kStreamedSuccess})},
      {"a second failure ends it with its own explanation, never a third try",
       {{install, testOnly}, {adb + " install -r -t \"" + game + "\"", storage}},
       false,
       then({"log " + testOnly, "log > Installing APK file again, allowing a test-only APK...",
             "run " + adb + " install -r -t \"" + game + "\"", "log " + storage, "log   Error: Installation failed.",
             "box Failed to install APK. | " + kStorage})},
  };
}

class InstallFailuresAndTheirRemedies : public SequenceTest, public ::testing::WithParamInterface<RemedyRow> {};

TEST_P(InstallFailuresAndTheirRemedies, AreAskedAppliedOnceAndJudged) {
  const std::string adb = "\"" + Root() + "platform-tools/adb\" -s emulator-5556";
  const std::string game = Apk("game.apk");
  RemedyRow s = GetParam();
  s.answers["\"" + Root() + "platform-tools/aapt\" l -a \"" + game + "\""] = kListing;
  s.answers["\"" + Root() + "platform-tools/adb\" devices"] = kTwoDevices;
  s.answers[adb + " shell am start -n com.example.game/.ui.StartActivity"] = kStarting;
  const Events events = Run(game, s.answers, 1, s.yes);
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(Events(events.begin() + 4, events.end()), s.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, InstallFailuresAndTheirRemedies, ::testing::ValuesIn(RemedyRows()),
                         test::RowName<RemedyRow>);

// Closing the window cancels: whatever step it comes in, nothing further runs and nothing more is
// said; the window is gone.
struct CloseRow {
  const char* name;
  std::string cancelled;  // the command during which the window closes; none: the chooser's
  Events tail;            // the last events
};

void PrintTo(const CloseRow& row, std::ostream* out) { *out << row.name; }

class ClosingTheWindow : public SequenceTest, public ::testing::WithParamInterface<CloseRow> {};

TEST_P(ClosingTheWindow, StopsEverythingThatWouldFollow) {
  const std::string adb = "\"" + Root() + "platform-tools/adb\" -s emulator-5556";
  const std::string game = Apk("game.apk");
  std::map<std::string, std::string> answers = {
      {"\"" + Root() + "platform-tools/aapt\" l -a \"" + game + "\"", kListing},
      {"\"" + Root() + "platform-tools/adb\" devices", kTwoDevices},
      {adb + " install -r \"" + game + "\"",
       "Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.example.game signatures do not match]\n" +
           std::string(1, kNextAnswer) + kStreamedSuccess},
      {adb + " uninstall com.example.game", "Success\n"},
      {adb + " shell am start -n com.example.game/.ui.StartActivity", kStarting}};
  const CloseRow& row = GetParam();
  if (!row.cancelled.empty()) answers[row.cancelled] = Ending("cancelled");
  const Events events = Run(game, answers, row.cancelled.empty() ? kCloseInstead : 1, true);
  ASSERT_GE(events.size(), row.tail.size());
  EXPECT_EQ(Events(events.end() - static_cast<std::ptrdiff_t>(row.tail.size()), events.end()), row.tail);
}

std::vector<CloseRow> CloseRows() {
  const std::string adb = "\"" + Root() + "platform-tools/adb\" -s emulator-5556";
  const std::string aapt = "\"" + Root() + "platform-tools/aapt\" l -a \"" + Apk("game.apk") + "\"";
  const std::string devices = "\"" + Root() + "platform-tools/adb\" devices";
  const std::string uninstall = adb + " uninstall com.example.game";
  const std::string launch = adb + " shell am start -n com.example.game/.ui.StartActivity";
  const std::string choose = "choose [emulator-5554    device][emulator-5556    device][All devices (2)]";
  return {
      {"during the analysis", aapt, {"log > Analysing APK file...", "run " + aapt}},
      {"during the listing",
       devices,
       {"log > Loading list of attached devices...", "run " + devices + " [until answer]"}},
      {"while the chooser is up", "", {"log " + kTwoDevices, choose}},
      {"during the uninstall", uninstall, {"log > Uninstalling com.example.game...", "run " + uninstall}},
      {"during the launch", launch, {"log > Launching application...", "run " + launch}},
  };
}

INSTANTIATE_TEST_SUITE_P(Rows, ClosingTheWindow, ::testing::ValuesIn(CloseRows()), test::RowName<CloseRow>);

TEST_F(SequenceTest, DuringTheInstallTheWindowClosesAndNothingMoreIsAskedOrRun) {
  const std::string adb = "\"" + Root() + "platform-tools/adb\"";
  const std::string game = Apk("game.apk");
  const Events events = Run(game, {{"\"" + Root() + "platform-tools/aapt\" l -a \"" + game + "\"", kListing},
                                   {adb + " devices", kOneDevice},
                                   {adb + " install -r \"" + game + "\"", Ending("cancelled")}});
  EXPECT_EQ(Events(events.end() - 3, events.end()), (Events{"log " + kOneDevice, "log > Installing APK file...",
                                                            "run " + adb + " install -r \"" + game + "\""}));
}

// The launch proven, the last line says what was started where, and what it becomes if the user
// keeps the window.
TEST_F(SequenceTest, SuccessNamesTheComponentAndTheDevice) {
  const std::string adb = "\"" + Root() + "platform-tools/adb\"";
  const std::string game = Apk("game.apk");
  Recorder recorder;
  ScriptedRunner runner(recorder, {{"\"" + Root() + "platform-tools/aapt\" l -a \"" + game + "\"", {kListing}},
                                   {adb + " devices", {kOneDevice}},
                                   {adb + " install -r \"" + game + "\"", {kStreamedSuccess}},
                                   {adb + " shell am start -n com.example.game/.ui.StartActivity", {kStarting}}});
  RecordingHost host(recorder, 0);
  InstallAndLaunch(game, Tools(), runner, host, {}, WatchOn(recorder));
  EXPECT_EQ(Events(recorder.events.end() - 4, recorder.events.end()),
            (Events{StartedOn("emulator-5554"), "arm close", "wait 500", PidofBy(adb)}));
  EXPECT_EQ(recorder.keptLine, "> Started com.example.game/.ui.StartActivity on emulator-5554. The window stays open.");
}

// After the launch the app is looked at twice while the window waits to close; only an app that
// is gone makes the program say more. The clock moves only by the host's waits.
const std::string kPid = ExitingWith(0, "4711\n");
const std::string kNoPid = ExitingWith(1, "");
const std::string kDeviceNow = "1734485030\n";
const std::string kCrashNow =
    "--------- beginning of crash\n"
    "1734485029.612  4711  4711 E AndroidRuntime: FATAL EXCEPTION: main\n"
    "1734485029.612  4711  4711 E AndroidRuntime: Process: com.example.game, PID: 4711\n"
    "1734485029.612  4711  4711 E AndroidRuntime: java.lang.IllegalStateException: boom\n"
    "1734485029.612  4711  4711 E AndroidRuntime: \tat "
    "com.example.game.ui.StartActivity.onCreate(StartActivity.java:12)\n";
// The same app's crash of twenty minutes before.
const std::string kCrashBefore =
    "--------- beginning of crash\n"
    "1734483830.001  4100  4100 E AndroidRuntime: FATAL EXCEPTION: main\n"
    "1734483830.001  4100  4100 E AndroidRuntime: Process: com.example.game, PID: 4100\n"
    "1734483830.001  4100  4100 E AndroidRuntime: java.lang.NullPointerException: old\n";

struct WatchRow {
  const char* name;
  std::string pidof;  // the answers in turn, kNextAnswer between them
  std::string clock;
  std::string crashes;
  Events tail;  // the events after the close is armed
};

void PrintTo(const WatchRow& row, std::ostream* out) { *out << row.name; }

class WatchingTheLaunchedApp : public SequenceTest, public ::testing::WithParamInterface<WatchRow> {};

TEST_P(WatchingTheLaunchedApp, SaysMoreOnlyWhenItIsGone) {
  const std::string adb = "\"" + Root() + "platform-tools/adb\"";
  const std::string game = Apk("game.apk");
  const WatchRow& row = GetParam();
  std::map<std::string, std::string> answers = {
      {"\"" + Root() + "platform-tools/aapt\" l -a \"" + game + "\"", kListing},
      {adb + " devices", kOneDevice},
      {adb + " install -r \"" + game + "\"", kStreamedSuccess},
      {adb + " shell am start -n com.example.game/.ui.StartActivity", kStarting},
      {adb + " shell pidof com.example.game", row.pidof}};
  if (!row.clock.empty()) answers[adb + " shell date +%s"] = row.clock;
  if (!row.crashes.empty()) answers[adb + " shell logcat -b crash -d -v epoch"] = row.crashes;
  const Events events = Run(game, answers);
  const auto armed = std::find(events.begin(), events.end(), "arm close");
  ASSERT_NE(armed, events.end());
  EXPECT_EQ(Events(armed + 1, events.end()), row.tail);
}

std::vector<WatchRow> WatchRows() {
  const std::string adb = "\"" + Root() + "platform-tools/adb\"";
  const std::string pidof = PidofBy(adb);
  const std::string date = "run " + adb + " shell date +%s";
  const std::string logcat = "run " + adb + " shell logcat -b crash -d -v epoch";
  const std::string crashLog =
      "log FATAL EXCEPTION: main\nProcess: com.example.game, PID: 4711\njava.lang.IllegalStateException: boom\n"
      "\tat com.example.game.ui.StartActivity.onCreate(StartActivity.java:12)";
  return {
      {"running at both looks", kPid, "", "", {"wait 500", pidof, "wait 1700", pidof}},
      {"gone at the first look with a crash since the launch",
       kNoPid,
       kDeviceNow,
       kCrashNow,
       {"wait 500", pidof, "hold close", date, logcat,
        "log > The app stopped right after it started. The device's crash report:", crashLog,
        "log   Error: The app stopped.",
        "box The app stopped right after it started. | java.lang.IllegalStateException: boom"}},
      {"gone at the last look with only an older crash: it ended by itself",
       kPid + kNextAnswer + kNoPid,
       kDeviceNow,
       kCrashBefore,
       {"wait 500", pidof, "wait 1700", pidof, "hold close", date, logcat,
        "log > The app ended by itself. Closing in 3 s.", "arm close"}},
      {"no pidof on an old device",
       ExitingWith(127, "/system/bin/sh: pidof: not found\n"),
       "",
       "",
       {"wait 500", pidof}},
      {"a shell that refuses", "error: closed\n", "", "", {"wait 500", pidof}},
      {"gone, but the device's clock cannot be read",
       kNoPid,
       "date: bad format\n",
       "",
       {"wait 500", pidof, "hold close", date, "log > The app ended by itself. Closing in 3 s.", "arm close"}},
  };
}

INSTANTIATE_TEST_SUITE_P(Rows, WatchingTheLaunchedApp, ::testing::ValuesIn(WatchRows()), test::RowName<WatchRow>);

// "All devices": each ready device in turn under its heading, the others passed over with why;
// a failure on one leaves the rest going and is listed in one box at the end; the questions name
// their device; a crash on one of them is said with its device.
struct AllDevicesRow {
  const char* name;
  std::string listing;
  std::map<std::string, std::string> answers;  // by device, the adb words after "-s SERIAL "
  Events expected;                             // the events after the listing was logged
};

void PrintTo(const AllDevicesRow& row, std::ostream* out) { *out << row.name; }

class AllDevices : public SequenceTest, public ::testing::WithParamInterface<AllDevicesRow> {};

const std::string kInstallWords = "install -r \"sdk/apks/game.apk\"";
const std::string kLaunchWords = "shell am start -n com.example.game/.ui.StartActivity";
const std::string kPidofWords = "shell pidof com.example.game";

TEST_P(AllDevices, EachReadyDeviceInTurnAndOneBoxForThoseThatFailed) {
  const AllDevicesRow& row = GetParam();
  const std::string game = Apk("game.apk");
  std::map<std::string, std::string> answers = {
      {"\"" + Root() + "platform-tools/aapt\" l -a \"" + game + "\"", kListing},
      {"\"" + Root() + "platform-tools/adb\" devices", row.listing}};
  for (const auto& [words, answer] : row.answers) answers["\"" + Root() + "platform-tools/adb\" -s " + words] = answer;
  const std::size_t entries = ReadDeviceList(row.listing).entries.size();
  const Events events = Run(game, answers, static_cast<int>(entries));
  const auto listed = std::find(events.begin(), events.end(), "log " + row.listing);
  ASSERT_NE(listed, events.end());
  EXPECT_EQ(Events(listed + 1, events.end()), row.expected);
}

// The events of one device's install that succeeds and its launch, after its heading, up to the
// launch's answer.
Events InstalledAndLaunching(const std::string& serial) {
  const std::string adb = "run \"" + Root() + "platform-tools/adb\" -s " + serial + " ";
  return {"log > Installing APK file...", adb + kInstallWords, "log " + kStreamedSuccess,
          "log > Launching application...", adb + kLaunchWords};
}

// The same, the launch answered and proven.
Events InstalledAndStarted(const std::string& serial) {
  Events events = InstalledAndLaunching(serial);
  events.push_back("log " + kStarting);
  events.push_back("log > Started com.example.game/.ui.StartActivity on " + serial + ".");
  return events;
}

Events Joined(std::vector<Events> parts) {
  Events all;
  for (Events& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<AllDevicesRow> AllDevicesRows() {
  const std::string adb = "run \"" + Root() + "platform-tools/adb\" -s ";
  const std::string two = "List of devices attached\nemulator-5554\tdevice\nemulator-5556\tdevice\n\n";
  const std::string mixed =
      "List of devices attached\nemulator-5554\tdevice\nR58M41ABCDE\toffline\n0A1B2C\tunauthorized\n"
      "emulator-5556\tdevice\n\n";
  const std::string chooseTwo = "choose [emulator-5554    device][emulator-5556    device][All devices (2)]";
  const std::string chooseMixed =
      "choose [emulator-5554    device][R58M41ABCDE    offline][0A1B2C    unauthorized][emulator-5556    "
      "device][All devices (2)]";
  const std::string incompatible =
      "adb: failed to install x.apk: Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.example.game "
      "signatures do not match previously installed version; ignoring!]\n";
  const std::string refused =
      "Starting: Intent { cmp=com.example.game/.ui.StartActivity }\nError type 3\nError: Activity class "
      "{com.example.game/com.example.game.ui.StartActivity} does not exist.\n";
  const std::string bothOk = "> Started com.example.game/.ui.StartActivity on 2 devices.";
  auto ok = [](const std::string& serial) {
    return std::map<std::string, std::string>{{serial + " " + kInstallWords, kStreamedSuccess},
                                              {serial + " " + kLaunchWords, kStarting}};
  };
  auto with = [](std::vector<std::map<std::string, std::string>> maps) {
    std::map<std::string, std::string> all;
    for (const auto& map : maps) all.insert(map.begin(), map.end());
    return all;
  };
  return {
      {"two ready devices: both get the app, then one success line and the close", two,
       with({ok("emulator-5554"), ok("emulator-5556")}),
       Joined({{chooseTwo, "log > Device emulator-5554 (1 of 2)"},
               InstalledAndStarted("emulator-5554"),
               {"log > Device emulator-5556 (2 of 2)"},
               InstalledAndStarted("emulator-5556"),
               {"log " + bothOk + " Closing in 3 s.", "arm close", "wait 500", adb + "emulator-5554 " + kPidofWords,
                adb + "emulator-5556 " + kPidofWords}})},
      {"one refused, answered Cancel; offline and unauthorized passed over; the other launched", mixed,
       with({{{"emulator-5554 " + kInstallWords, incompatible}}, ok("emulator-5556")}),
       Joined({{chooseMixed, "log > Device emulator-5554 (1 of 2)", "log > Installing APK file...",
                adb + "emulator-5554 " + kInstallWords, "log " + incompatible,
                "ask Failed to install APK. | emulator-5554: The app on the device is signed with a different key "
                "than this APK. Uninstall the app from the device and install this APK? The app's data on the "
                "device will be lost. <Uninstall and Install|Cancel> [no] -> no",
                "log   Error: Installation failed.",
                "log > Device R58M41ABCDE passed over: it is offline; it may still be starting, or its connection "
                "failed.",
                "log > Device 0A1B2C passed over: it is unauthorized; allow USB debugging in the prompt on the "
                "device, then run Velmora again.",
                "log > Device emulator-5556 (2 of 2)"},
               InstalledAndStarted("emulator-5556"),
               {"log   Error: Failed on 1 of 2 devices.",
                "box Failed on 1 of 2 devices. | emulator-5554: Failed to install APK.\nThe log shows each device's "
                "steps and why they failed."}})},
      {"a launch refused on both: each explained in the log, both in the box",
       two,
       {{"emulator-5554 " + kInstallWords, kStreamedSuccess},
        {"emulator-5554 " + kLaunchWords, refused},
        {"emulator-5556 " + kInstallWords, kStreamedSuccess},
        {"emulator-5556 " + kLaunchWords, refused}},
       Joined({{chooseTwo, "log > Device emulator-5554 (1 of 2)"},
               InstalledAndLaunching("emulator-5554"),
               {"log " + refused, "log   Error: Launching application failed.",
                "log   The activity to start is not in the installed app; check the launcher activity that the "
                "APK's manifest names.",
                "log > Device emulator-5556 (2 of 2)"},
               InstalledAndLaunching("emulator-5556"),
               {"log " + refused, "log   Error: Launching application failed.",
                "log   The activity to start is not in the installed app; check the launcher activity that the "
                "APK's manifest names.",
                "log   Error: Failed on 2 of 2 devices.",
                "box Failed on 2 of 2 devices. | emulator-5554: Failed to launch application.\nemulator-5556: "
                "Failed to launch application.\nThe log shows each device's steps and why they failed."}})},
      {"the window closed during the second install: nothing more", two,
       with({ok("emulator-5554"), {{"emulator-5556 " + kInstallWords, Ending("cancelled")}}}),
       Joined({{chooseTwo, "log > Device emulator-5554 (1 of 2)"},
               InstalledAndStarted("emulator-5554"),
               {"log > Device emulator-5556 (2 of 2)", "log > Installing APK file...",
                adb + "emulator-5556 " + kInstallWords}})},
      {"the app crashed on one device: said with its device, and the window stays", two,
       with({ok("emulator-5554"),
             ok("emulator-5556"),
             {{"emulator-5554 " + kPidofWords, kPid},
              {"emulator-5556 " + kPidofWords, kNoPid},
              {"emulator-5556 shell date +%s", kDeviceNow},
              {"emulator-5556 shell logcat -b crash -d -v epoch", kCrashNow}}}),
       Joined({{chooseTwo, "log > Device emulator-5554 (1 of 2)"},
               InstalledAndStarted("emulator-5554"),
               {"log > Device emulator-5556 (2 of 2)"},
               InstalledAndStarted("emulator-5556"),
               {"log " + bothOk + " Closing in 3 s.", "arm close", "wait 500", adb + "emulator-5554 " + kPidofWords,
                adb + "emulator-5556 " + kPidofWords, "wait 1700", adb + "emulator-5554 " + kPidofWords, "hold close",
                adb + "emulator-5556 shell date +%s", adb + "emulator-5556 shell logcat -b crash -d -v epoch",
                "log > The app stopped right after it started on emulator-5556. The device's crash report:",
                "log FATAL EXCEPTION: main\nProcess: com.example.game, PID: 4711\njava.lang.IllegalStateException: "
                "boom\n\tat com.example.game.ui.StartActivity.onCreate(StartActivity.java:12)",
                "log   Error: The app stopped.",
                "box The app stopped right after it started. | emulator-5556: java.lang.IllegalStateException: "
                "boom"}})},
  };
}

INSTANTIATE_TEST_SUITE_P(Rows, AllDevices, ::testing::ValuesIn(AllDevicesRows()), test::RowName<AllDevicesRow>);

// Several APKs of one app: each read with aapt under one line, the base found by its lack of a
// split name, and each device given the base, its features and the configurations it needs, read
// from its properties, in one install-multiple.
std::string SplitListing(const std::string& package, const std::string& split) {
  return "AndroidManifest.xml\n\nAndroid manifest:\nN: android=http://schemas.android.com/apk/res/android\n"
         "  E: manifest (line=2)\n    A: package=\"" +
         package + "\" (Raw: \"" + package + "\")\n    A: split=\"" + split + "\" (Raw: \"" + split +
         "\")\n    E: application (line=3)\n      A: android:hasCode(0x0101000c)=(type 0x12)0x0\n";
}

struct SetRow {
  const char* name;
  std::vector<std::string> files;              // below apks/
  std::map<std::string, std::string> listing;  // each file's listing; the base's is kListing
  Events expected;                             // from the analysis on
};

void PrintTo(const SetRow& row, std::ostream* out) { *out << row.name; }

class ApkSets : public SequenceTest, public ::testing::WithParamInterface<SetRow> {};

TEST_P(ApkSets, AreReadAsOneAppAndEachDeviceGetsWhatItNeeds) {
  const SetRow& row = GetParam();
  const std::string adb = "\"" + Root() + "platform-tools/adb\"";
  std::map<std::string, std::string> answers = {
      {adb + " devices", kOneDevice},
      {adb + " shell getprop ro.product.cpu.abilist", "x86_64,arm64-v8a\n"},
      {adb + " shell getprop ro.sf.lcd_density", "420\n"},
      {adb + " shell getprop persist.sys.locale", "fr-FR\n"},
      {adb + " shell am start -n com.example.game/.ui.StartActivity", kStarting}};
  std::vector<std::string> paths;
  std::string install = adb + " install-multiple -r";
  for (const std::string& file : row.files) {
    paths.push_back(Apk(file));
    const auto listing = row.listing.find(file);
    answers["\"" + Root() + "platform-tools/aapt\" l -a \"" + Apk(file) + "\""] =
        listing == row.listing.end() ? kListing : listing->second;
  }
  // Whatever files are installed together succeed.
  for (const char* chosen :
       {"game.apk\" \"sdk/apks/x86_64.apk\" \"sdk/apks/fr.apk", "game.apk\" \"sdk/apks/camera.apk"}) {
    answers[install + " \"sdk/apks/" + chosen + "\""] = kStreamedSuccess;
  }
  const Events events = Run(paths, answers);
  const auto analysing = std::find_if(events.begin(), events.end(),
                                      [](const std::string& e) { return e.starts_with("log > Analysing "); });
  ASSERT_NE(analysing, events.end());
  EXPECT_EQ(Events(analysing, events.end()), row.expected);
}

std::vector<SetRow> SetRows() {
  const std::string adb = "\"" + Root() + "platform-tools/adb\"";
  auto aapt = [](const std::string& file) {
    return "run \"" + Root() + "platform-tools/aapt\" l -a \"" + Apk(file) + "\"";
  };
  const std::map<std::string, std::string> bundle = {
      {"arm64.apk", SplitListing("com.example.game", "config.arm64_v8a")},
      {"x86_64.apk", SplitListing("com.example.game", "config.x86_64")},
      {"en.apk", SplitListing("com.example.game", "config.en")},
      {"fr.apk", SplitListing("com.example.game", "config.fr")},
      {"camera.apk", SplitListing("com.example.game", "camera")},
      {"other.apk", SplitListing("com.example.other", "config.en")}};
  const Events launched = {"log > Launching application...",
                           "run " + adb + " shell am start -n com.example.game/.ui.StartActivity",
                           "log " + kStarting,
                           StartedOn("emulator-5554"),
                           "arm close",
                           "wait 500",
                           PidofBy(adb)};
  auto plus = [](Events a, const Events& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::string unsupported = "box APK file is not supported. | ";
  return {
      {"a base with ABI and language splits, given in any order",
       {"en.apk", "x86_64.apk", "game.apk", "arm64.apk", "fr.apk"},
       bundle,
       plus({"log > Analysing 5 APK files...", aapt("en.apk"), aapt("x86_64.apk"), aapt("game.apk"), aapt("arm64.apk"),
             aapt("fr.apk"), "log > Loading list of attached devices...", "run " + adb + " devices [until answer]",
             "log " + kOneDevice, "log > Reading the device's configuration...",
             "run " + adb + " shell getprop ro.product.cpu.abilist", "run " + adb + " shell getprop ro.sf.lcd_density",
             "run " + adb + " shell getprop persist.sys.locale",
             "log   ABIs: x86_64,arm64-v8a; density: 420 dpi; language: fr",
             "log > Installing 3 APK files (base, config.x86_64, config.fr)...",
             "run " + adb + " install-multiple -r \"sdk/apks/game.apk\" \"sdk/apks/x86_64.apk\" \"sdk/apks/fr.apk\"",
             "log " + kStreamedSuccess},
            launched)},
      {"a feature split alone asks the device nothing",
       {"game.apk", "camera.apk"},
       bundle,
       plus({"log > Analysing 2 APK files...", aapt("game.apk"), aapt("camera.apk"),
             "log > Loading list of attached devices...", "run " + adb + " devices [until answer]", "log " + kOneDevice,
             "log > Installing 2 APK files (base, camera)...",
             "run " + adb + " install-multiple -r \"sdk/apks/game.apk\" \"sdk/apks/camera.apk\"",
             "log " + kStreamedSuccess},
            launched)},
      {"two bases",
       {"game.apk", "link.apk"},
       bundle,
       {"log > Analysing 2 APK files...", aapt("game.apk"), aapt("link.apk"), "log   Error: APK file is not supported.",
        unsupported + "Both \"sdk/apks/game.apk\" and \"sdk/apks/link.apk\" are base APKs (neither names a split); "
                      "give one app's base APK with its own splits."}},
      {"no base",
       {"en.apk", "fr.apk"},
       bundle,
       {"log > Analysing 2 APK files...", aapt("en.apk"), aapt("fr.apk"), "log   Error: APK file is not supported.",
        unsupported + "Each of the 2 files is a split (it names one); the app's base APK, which has none, must be "
                      "given with them."}},
      {"a split of another app, named",
       {"game.apk", "other.apk"},
       bundle,
       {"log > Analysing 2 APK files...", aapt("game.apk"), aapt("other.apk"),
        "log   Error: APK file is not supported.",
        unsupported + "\"sdk/apks/other.apk\" is a split of com.example.other, not of com.example.game, the package "
                      "of the base APK \"sdk/apks/game.apk\"."}},
      {"a file that is no APK, named",
       {"game.apk", "folder.apk/../en.apk"},
       {{"folder.apk/../en.apk", "ERROR: dump failed because no AndroidManifest.xml found\n"}},
       {"log > Analysing 2 APK files...", aapt("game.apk"), aapt("folder.apk/../en.apk"),
        "log   Error: APK file is not supported.",
        unsupported + "\"sdk/apks/folder.apk/../en.apk\": aapt found no Android manifest in it: it is not an APK, or "
                      "it is damaged."}},
  };
}

INSTANTIATE_TEST_SUITE_P(Rows, ApkSets, ::testing::ValuesIn(SetRows()), test::RowName<SetRow>);

// Of several files given, the first that is not there is named, before anything runs.
TEST_F(SequenceTest, AMissingFileOfASetIsNamedAndNothingRuns) {
  const Events events = Run(std::vector<std::string>{Apk("game.apk"), Apk("missing.apk"), Apk("en.apk")}, {});
  EXPECT_EQ(events, (Events{"box \"" + Apk("missing.apk") + "\" not found.", "end"}));
}

// Start-up's early start of adb's server: one start of "adb start-server", hidden (no console
// flashing up) and not waited for (the window is up meanwhile), with nothing logged.
TEST_F(SequenceTest, AdbServerStartsHiddenInTheBackgroundWithoutAWord) {
  Recorder recorder;
  ScriptedRunner runner(recorder, {});
  StartAdbServer(Tools(), runner);
  EXPECT_EQ(recorder.events, (Events{"start \"" + Root() + "platform-tools/adb\" start-server [show 0]"}));
}

TEST_F(SequenceTest, SymbolicLinkCountsByItsTarget) {
  const Events events = Run(Apk("link.apk"), {});
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "log > Analysing APK file...");
}

TEST_F(SequenceTest, MissingPackagingToolIsNamedByItsFullPath) {
  fs::remove(root_ / "platform-tools" / "aapt");
  EXPECT_EQ(Run(Apk("game.apk"), {}),
            (Events{"box \"" + Root() +
                        "platform-tools/aapt\" not found. | Velmora finds the Android SDK from its own folder, which "
                        "must lie directly below the SDK's root; it looked for aapt in the build-tools and "
                        "platform-tools folders of \"" +
                        Root() + "\".",
                    "end"}));
}

TEST_F(SequenceTest, ApkPathThatLooksLikeAnOptionIsShownAsGivenAndPassedAsAPath) {
  std::ofstream("-r.apk") << "PK";
  const Events events = Run("-r.apk", {});
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[1], "run \"" + Root() + "platform-tools/aapt\" l -a \"./-r.apk\"");
}

}  // namespace
}  // namespace velmora::workflow
