/*
 * Turns key=value text into fields of StandInConfig. ApplyFile feeds the lines of a settings file
 * one by one to ApplySetting, which splits key from value and stores it, through ParseNumber for
 * numeric fields. Both stop at the first error with its text set, and settings applied before it
 * stay in place.
 */
#include "StandInConfig.h"

#include <charconv>
#include <fstream>

namespace velmora::emulator {

namespace {

// The whole text must be one number in range: "5555" passes, while "", "80x", " 80" and an
// overflowing value are refused.
template <typename Number>
bool ParseNumber(const std::string& text, Number& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::vector<std::string> SplitAtSpaces(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  // Runs of spaces make no empty words: " a  b" gives "a" and "b". After the last word start is
  // npos, which ends the search.
  while ((start = text.find_first_not_of(' ', start)) != std::string::npos) {
    std::size_t end = text.find(' ', start);
    words.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end;
  }
  return words;
}

}  // namespace

bool ApplySetting(StandInConfig& config, const std::string& setting, std::string& error) {
  // Only the first '=' splits, so a value may hold more of them.
  const std::size_t equals = setting.find('=');
  if (equals == std::string::npos) {
    error = "not key=value: " + setting;
    return false;
  }
  const std::string key = setting.substr(0, equals);
  const std::string value = setting.substr(equals + 1);
  auto number = [&](auto& out) {
    if (!ParseNumber(value, out)) {
      error = key + ": not a number: " + value;
      return false;
    }
    return true;
  };
  if (key == "avd") {
    config.avds.push_back(value);
  } else if (key == "list-preamble") {
    config.listPreamble.push_back(value);
  } else if (key == "devicesim") {
    config.devicesim = value;
  } else if (key == "adb-server-port") {
    // emplace makes the optional hold 0 before parsing, so after a failure it is set; callers must
    // stop on false.
    return number(config.adbServerPort.emplace());
  } else if (key == "state-dir") {
    config.stateDir = value;
  } else if (key == "offline-seconds") {
    config.offlineSeconds = value;
  } else if (key == "boot-seconds") {
    config.bootSeconds = value;
  } else if (key == "boot-pending-value") {
    config.bootPendingValue = value;
  } else if (key == "exit-status") {
    return number(config.exitStatus.emplace());
  } else if (key == "device-port") {
    return number(config.devicePort.emplace());
  } else if (key == "exit-after-seconds") {
    return number(config.exitAfterSeconds);
  } else if (key == "device-options") {
    for (std::string& word : SplitAtSpaces(value)) {
      config.deviceOptions.push_back(std::move(word));
    }
  } else {
    error = "unknown setting: " + key;
    return false;
  }
  return true;
}

bool ApplyFile(StandInConfig& config, const std::string& path, std::string& error) {
  std::ifstream file(path);
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    // Only a # in the first column starts a comment; an indented one goes to ApplySetting.
    if (line.empty() || line.front() == '#') {
      continue;
    }
    if (!ApplySetting(config, line, error)) {
      error = path + ":" + std::to_string(number) + ": " + error;
      return false;
    }
  }
  return true;
}

}  // namespace velmora::emulator
