#include "workflow/AllDevices.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace velmora::workflow {
namespace {

// The host as one device's part of the run sees it: its questions name the device, and its box
// is not shown but kept for the box at the end, its explanation logged so that the log says why.
class DeviceHost final : public Host {
 public:
  DeviceHost(Host& host, const std::string& serial) : host_(host), serial_(serial) {}

  // The first line of the box or question that ended this device's part; empty when none did.
  const std::string& FirstLine() const { return firstLine_; }

  void AppendLog(const std::string& text) override { host_.AppendLog(text); }
  void ShowError(const std::string& text, const std::string& explanation) override {
    firstLine_ = text;
    if (!explanation.empty()) host_.AppendLog("  " + explanation);
  }
  bool AskYesNo(const std::string& text, const std::string& explanation, const std::string& agreeButton,
                bool yesIsDefault) override {
    firstLine_ = text;
    return host_.AskYesNo(text, serial_ + ": " + explanation, agreeButton, yesIsDefault);
  }
  void ReplaceLastLog(const std::string& text) override { host_.ReplaceLastLog(text); }
  void EndApplication() override { host_.EndApplication(); }
  void BeginStep(const std::string& line) override { host_.BeginStep(line); }
  void EndStep() override { host_.EndStep(); }
  void ArmClose(const std::string& keptLine) override { host_.ArmClose(keptLine); }
  bool HoldClose() override { return host_.HoldClose(); }
  bool Closed() override { return host_.Closed(); }
  std::optional<std::size_t> ChooseDevice(const std::vector<std::string>& lines) override {
    return host_.ChooseDevice(lines);
  }
  bool Wait(int ms) override { return host_.Wait(ms); }

 private:
  Host& host_;
  const std::string& serial_;
  std::string firstLine_;
};

// Why an entry that is not ready gets nothing.
std::string PassedOver(const DeviceEntry& entry) {
  std::string line = "> Device " + entry.serial + " passed over: ";
  if (entry.state == "unauthorized") {
    return line + "it is unauthorized; allow USB debugging in the prompt on the device, then run Velmora again.";
  }
  if (entry.state == "offline") return line + "it is offline; it may still be starting, or its connection failed.";
  if (entry.state.empty()) return line + "adb gave no state for it.";
  return line + "it is " + entry.state + ", not ready.";
}

std::string Count(std::size_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

}  // namespace

void InstallAndLaunchOnAll(const AppLaunch& app, Host& host, const std::vector<DeviceEntry>& entries,
                           const AppWatch& watch) {
  const std::size_t ready = ReadyCount(entries);
  std::size_t reached = 0;
  std::vector<LaunchedApp> launched;
  std::vector<std::pair<std::string, std::string>> failed;  // the device and its first line
  for (const DeviceEntry& entry : entries) {
    if (!Ready(entry)) {
      host.AppendLog(PassedOver(entry));
      continue;
    }
    host.AppendLog("> Device " + entry.serial + " (" + std::to_string(++reached) + " of " + std::to_string(ready) +
                   ")");
    DeviceHost device(host, entry.serial);
    const bool started = InstallAndLaunchOn(app, device, entry.serial);
    if (host.Closed()) return;
    if (started) {
      host.AppendLog(StartedLine(app.component, entry.serial));
      launched.push_back({entry.serial, watch.clockMs()});
    } else {
      failed.emplace_back(entry.serial, device.FirstLine());
    }
  }

  if (!failed.empty()) {
    const std::string headline = "Failed on " + std::to_string(failed.size()) + " of " + Count(ready, "device") + ".";
    std::string list;
    for (const auto& [serial, firstLine] : failed) list += serial + ": " + firstLine + "\n";
    host.AppendLog("  Error: " + headline);
    host.ShowError(headline, list + "The log shows each device's steps and why they failed.");
    return;
  }
  const std::string started = StartedLine(app.component, Count(ready, "device"));
  host.AppendLog(started + " Closing in 3 s.");
  host.ArmClose(started + " The window stays open.");
  WatchLaunchedApps(app.tools, app.runner, host, launched, app.component.package, watch);
}

}  // namespace velmora::workflow
