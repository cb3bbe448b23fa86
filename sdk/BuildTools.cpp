/*
 * Picks the aapt to run below an SDK root and ranks the build-tools folders by name. FindAapt
 * walks the folders in whatever order the file system lists them and keeps the best so far, judged
 * by CompareBuildToolsVersions. The comparison eats both names from the front through string
 * views, which the Take helpers shorten in place, so no name is copied or turned into an integer.
 * File system errors count as "not there".
 */
#include "sdk/BuildTools.h"

#include <filesystem>
#include <system_error>

namespace velmora::sdk {
namespace {

namespace fs = std::filesystem;

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A plain std::string would be read in the platform's narrow encoding, which on Windows need not
// be UTF-8; the char8_t string fixes the encoding.
fs::path Utf8Path(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string Utf8Name(const fs::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

// A regular file, following symbolic links.
bool IsFile(const std::string& utf8Path) {
  // With an error code the test returns false for a missing or unreadable path instead of
  // throwing.
  std::error_code error;
  return fs::is_regular_file(Utf8Path(utf8Path), error);
}

// Takes the run of digits at the front of `text`.
std::string_view TakeDigits(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && IsDigit(text[n])) ++n;
  const std::string_view digits = text.substr(0, n);
  text.remove_prefix(n);
  return digits;
}

// Digit runs of any length, without converting them (a folder name may overflow every integer).
std::strong_ordering CompareNumbers(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  // Without leading zeros the longer run is the larger number, and runs of equal length compare
  // like text: "007" against "10" becomes "7" against "10", so less. The loops above keep one
  // digit, so "000" ends as "0".
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

std::strong_ordering CompareNatural(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    if (IsDigit(a.front()) && IsDigit(b.front())) {
      const std::strong_ordering order = CompareNumbers(TakeDigits(a), TakeDigits(b));
      if (order != 0) return order;
      continue;
    }
    if (a.front() != b.front()) {
      // Compared as unsigned, so that UTF-8 bytes above 127 sort after ASCII whether or not char
      // is signed.
      return static_cast<unsigned char>(a.front()) <=> static_cast<unsigned char>(b.front());
    }
    a.remove_prefix(1);
    b.remove_prefix(1);
  }
  // At least one name is used up here; the one with text left is greater, as "-rc1" is after
  // "-rc".
  return a.size() <=> b.size();
}

// Takes the next number of a version, with the dot before it when it is not the first.
bool TakeVersionNumber(std::string_view& rest, bool first, std::string_view& number) {
  // Works on a copy: on false, `rest` still holds the whole suffix (the "." of "30." included) and
  // `number` keeps the caller's "0".
  std::string_view probe = rest;
  if (!first) {
    if (probe.size() < 2 || probe[0] != '.' || !IsDigit(probe[1])) return false;
    probe.remove_prefix(1);
  }
  if (probe.empty() || !IsDigit(probe.front())) return false;
  number = TakeDigits(probe);
  rest = probe;
  return true;
}

std::strong_ordering CompareVersions(std::string_view a, std::string_view b) {
  bool first = true;
  for (;;) {
    std::string_view numberA = "0";
    std::string_view numberB = "0";
    const bool moreA = TakeVersionNumber(a, first, numberA);
    const bool moreB = TakeVersionNumber(b, first, numberB);
    if (!moreA && !moreB) break;
    // "30" against "30.0.1" compares 30 with 30, 0 with 0, then 0 with 1, and is older.
    const std::strong_ordering order = CompareNumbers(numberA, numberB);
    if (order != 0) return order;
    first = false;
  }
  // What is left is the suffix: none marks a release, which follows its own previews.
  if (a.empty() != b.empty()) return a.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  return CompareNatural(a, b);
}

}  // namespace

std::strong_ordering CompareBuildToolsVersions(std::string_view a, std::string_view b) {
  const bool versionA = !a.empty() && IsDigit(a.front());
  const bool versionB = !b.empty() && IsDigit(b.front());
  std::strong_ordering order = std::strong_ordering::equal;
  if (versionA != versionB) {
    order = versionA ? std::strong_ordering::greater : std::strong_ordering::less;
  } else {
    order = versionA ? CompareVersions(a, b) : CompareNatural(a, b);
  }
  return order != 0 ? order : a.compare(b) <=> 0;
}

std::string FindAapt(const std::string& sdkRoot, const ToolNaming& naming) {
  const std::string aapt = "aapt" + std::string(naming.exeSuffix);
  const std::string inPlatformTools = sdkRoot + "platform-tools" + naming.separator + aapt;
  if (IsFile(inPlatformTools)) return inPlatformTools;

  const std::string buildTools = sdkRoot + "build-tools" + naming.separator;
  std::string newestName;
  std::string newest;
  std::error_code error;
  // A folder that cannot be opened or read further ends the loop through `error`; what was found
  // until then still counts.
  for (fs::directory_iterator it(Utf8Path(buildTools), error), end; !error && it != end; it.increment(error)) {
    const std::string name = Utf8Name(it->path());
    // The name is compared first, so the disk is asked only about folders that could win.
    if (!newest.empty() && CompareBuildToolsVersions(name, newestName) <= 0) continue;
    const std::string candidate = buildTools + name + naming.separator + aapt;
    // A newer folder without aapt must not be recorded: if 30.0.3 lacks it and 29.0.2 has it,
    // 29.0.2 can still win.
    if (!IsFile(candidate)) continue;
    newestName = name;
    newest = candidate;
  }
  return newest.empty() ? inPlatformTools : newest;
}

}  // namespace velmora::sdk
