#include "workflow/DeviceList.h"

#include "process/CommandLine.h"

namespace velmora::workflow {
namespace {

constexpr std::string_view kHeader = "list of devices attached";

// The line at `index`, or an empty one past the end: an answer that stops right after the header
// or after a single device line reads as if its usual closing blank line were there.
std::string_view LineAt(const std::vector<std::string_view>& lines, std::size_t index) {
  return index < lines.size() ? lines[index] : std::string_view{};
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

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    lines.push_back(text.substr(start, i - start));
    i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? std::size_t{2} : std::size_t{1};
    start = i;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string_view Trim(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

namespace {

// Index of the header line, or lines.size() when there is none.
std::size_t FindHeader(const std::vector<std::string_view>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (Trim(lines[i]).size() == kHeader.size() && LowerAscii(Trim(lines[i])) == kHeader) return i;
  }
  return lines.size();
}

std::vector<std::string> EntriesAfter(const std::vector<std::string_view>& lines, std::size_t header) {
  std::vector<std::string> entries;
  for (std::size_t i = header + 1; i < lines.size(); ++i) {
    std::string_view line = Trim(lines[i]);
    if (!line.empty()) entries.push_back(TabsAsSpaces(line));
  }
  return entries;
}

}  // namespace

std::vector<std::string> DeviceEntries(std::string_view deviceAnswer) {
  const std::vector<std::string_view> lines = SplitLines(deviceAnswer);
  const std::size_t header = FindHeader(lines);
  if (header == lines.size()) return {};
  return EntriesAfter(lines, header);
}

DeviceListResult ReadDeviceList(std::string_view deviceAnswer, DeviceChooser& chooser) {
  const std::vector<std::string_view> lines = SplitLines(deviceAnswer);
  const std::size_t header = FindHeader(lines);
  if (header == lines.size()) return {DeviceOutcome::NoHeader, {}};
  if (Trim(LineAt(lines, header + 1)).empty()) return {DeviceOutcome::NoDevice, {}};
  if (Trim(LineAt(lines, header + 2)).empty()) return {DeviceOutcome::OneDevice, {}};

  std::string chosen;
  if (!chooser.ChooseDevice(EntriesAfter(lines, header), chosen)) return {DeviceOutcome::NoChoice, {}};
  const std::string serial = chosen.substr(0, chosen.find(' '));
  // The serial comes from the bridge's answer: quoted where needed so it stays one argument.
  return {DeviceOutcome::DeviceChosen, "-s " + process::QuoteArgumentIfNeeded(serial) + " "};
}

}  // namespace velmora::workflow
