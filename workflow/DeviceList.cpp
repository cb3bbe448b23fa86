#include "workflow/DeviceList.h"

#include <algorithm>

#include "workflow/Text.h"

namespace velmora::workflow {
namespace {

constexpr std::string_view kHeader = "list of devices attached";

bool IsHeader(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  return trimmed.size() == kHeader.size() && LowerAscii(trimmed) == kHeader;
}

// adb's own lines that may follow the header (a server restarted over a version mismatch, say).
bool IsAdbMessage(std::string_view line) {
  const std::string lowered = LowerAscii(Trim(line));
  return lowered.starts_with("*") || lowered.starts_with("adb server") || lowered.starts_with("adb: ");
}

std::string TabsAsSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\t') {
      out.append(4, ' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The lines after the header, adb's own messages left out; `found` tells whether there is a header.
std::vector<std::string_view> LinesAfterHeader(std::string_view answer, bool& found) {
  const std::vector<std::string_view> lines = SplitLines(answer);
  std::size_t i = 0;
  while (i < lines.size() && !IsHeader(lines[i])) ++i;
  found = i < lines.size();
  std::vector<std::string_view> after;
  for (++i; i < lines.size(); ++i) {
    if (!IsAdbMessage(lines[i])) after.push_back(lines[i]);
  }
  return after;
}

// A line that is missing counts as blank: an answer that stops right after the header or after a
// single device line reads as if its closing blank line were there.
bool BlankAt(const std::vector<std::string_view>& lines, std::size_t index) {
  return index >= lines.size() || Trim(lines[index]).empty();
}

// `line` is trimmed and not empty.
DeviceEntry ReadEntry(std::string_view line) {
  DeviceEntry entry;
  entry.shown = TabsAsSpaces(line);
  if (const std::size_t tab = line.find('\t'); tab != std::string_view::npos) {
    entry.serial = line.substr(0, tab);
    entry.state = Trim(line.substr(tab + 1));
    return entry;
  }
  const std::size_t serialEnd = line.find(' ');
  entry.serial = line.substr(0, serialEnd);
  if (serialEnd != std::string_view::npos) {
    // The long form's properties follow the state after a space.
    const std::string_view rest = Trim(line.substr(serialEnd));
    entry.state = rest.substr(0, rest.find_first_of(" \t"));
  }
  return entry;
}

}  // namespace

DeviceList ReadDeviceList(std::string_view deviceAnswer) {
  bool found = false;
  const std::vector<std::string_view> lines = LinesAfterHeader(deviceAnswer, found);
  if (!found) return {DeviceListOutcome::NoHeader, {}};
  if (BlankAt(lines, 0)) return {DeviceListOutcome::NoDevice, {}};
  if (BlankAt(lines, 1)) return {DeviceListOutcome::OneDevice, {ReadEntry(Trim(lines[0]))}};
  DeviceList list{DeviceListOutcome::SeveralDevices, {}};
  for (std::string_view line : lines) {
    line = Trim(line);
    if (!line.empty()) list.entries.push_back(ReadEntry(line));
  }
  return list;
}

bool Ready(const DeviceEntry& entry) { return entry.state == "device"; }

std::size_t ReadyCount(const std::vector<DeviceEntry>& entries) {
  return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), Ready));
}

std::vector<std::string> ChooserLines(const std::vector<DeviceEntry>& entries) {
  std::vector<std::string> lines;
  lines.reserve(entries.size() + 1);
  for (const DeviceEntry& entry : entries) lines.push_back(entry.shown);
  if (const std::size_t ready = ReadyCount(entries); ready >= 2) {
    lines.push_back("All devices (" + std::to_string(ready) + ")");
  }
  return lines;
}

bool DeviceListComplete(std::string_view answerSoFar) {
  answerSoFar = answerSoFar.substr(0, answerSoFar.find('\0'));
  // Only lines whose break has arrived count: the last, unfinished one may still grow.
  const std::size_t lastBreak = answerSoFar.find_last_of("\r\n");
  if (lastBreak == std::string_view::npos) return false;
  const std::vector<std::string_view> lines = SplitLines(answerSoFar.substr(0, lastBreak + 1));
  bool afterHeader = false;
  for (std::string_view line : lines) {
    if (afterHeader && Trim(line).empty()) return true;
    if (!afterHeader) afterHeader = IsHeader(line);
  }
  return false;
}

}  // namespace velmora::workflow
