#include "workflow/Splits.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <utility>

#include "workflow/Text.h"

namespace velmora::workflow {
namespace {

constexpr std::string_view kManifestMarker = "android manifest:";
constexpr std::string_view kConfigPrefix = "config.";

// Android's density buckets, as split names give them.
constexpr std::array<std::pair<std::string_view, int>, 7> kDensities = {{
    {"ldpi", 120},
    {"mdpi", 160},
    {"tvdpi", 213},
    {"hdpi", 240},
    {"xhdpi", 320},
    {"xxhdpi", 480},
    {"xxxhdpi", 640},
}};

// The ABIs a split can be for: as split names give them (no "-" there), and as devices name them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kAbis = {{
    {"armeabi", "armeabi"},
    {"armeabi_v7a", "armeabi-v7a"},
    {"arm64_v8a", "arm64-v8a"},
    {"x86", "x86"},
    {"x86_64", "x86_64"},
    {"mips", "mips"},
    {"mips64", "mips64"},
    {"riscv64", "riscv64"},
}};

std::size_t Indent(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

bool IsLanguage(std::string_view text) {
  if (text.size() < 2 || text.size() > 3) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// A language tag's language, lowered: "en-US", "en_US" and "en" all give "en"; empty when the tag
// does not begin with one.
std::string LanguageOf(std::string_view tag) {
  std::string language = LowerAscii(tag.substr(0, tag.find_first_of("-_")));
  return IsLanguage(language) ? language : std::string();
}

}  // namespace

std::optional<std::string> ReadSplitName(std::string_view listing) {
  const std::string lowered = LowerAscii(listing);
  const std::size_t markerAt = lowered.find(kManifestMarker);
  if (markerAt == std::string::npos) return std::nullopt;
  const std::vector<std::string_view> lines = SplitLines(listing.substr(markerAt));
  bool inManifest = false;
  std::size_t manifestIndent = 0;
  for (const std::string_view line : lines) {
    const std::string_view record = Trim(line);
    if (!inManifest) {
      if (record.starts_with("E: manifest ") || record == "E: manifest") {
        inManifest = true;
        manifestIndent = Indent(line);
      }
      continue;
    }
    // The manifest's own attributes come before its first child element.
    if (record.starts_with("E: ") || (record.starts_with("A: ") && Indent(line) <= manifestIndent)) break;
    constexpr std::string_view kSplit = "A: split=\"";
    if (!record.starts_with(kSplit)) continue;
    const std::string_view value = record.substr(kSplit.size());
    return std::string(value.substr(0, value.find('"')));
  }
  if (!inManifest) return std::nullopt;
  return std::string();
}

SplitRole RoleOf(std::string_view splitName) {
  if (splitName.empty()) return {};
  // A configuration split of a feature split names it first: "feature1.config.en".
  const std::size_t configAt = splitName.starts_with(kConfigPrefix) ? 0 : splitName.find(".config.");
  if (configAt == std::string_view::npos) return {SplitKind::Feature, {}, 0, {}};
  const std::string_view config = splitName.substr(configAt + (configAt == 0 ? 0 : 1) + kConfigPrefix.size());
  for (const auto& [inName, abi] : kAbis) {
    if (config == inName) return {SplitKind::Abi, std::string(abi), 0, {}};
  }
  for (const auto& [name, dpi] : kDensities) {
    if (config == name) return {SplitKind::Density, {}, dpi, {}};
  }
  if (std::string language = LanguageOf(config); !language.empty() && config.size() <= 6) {
    return {SplitKind::Language, {}, 0, std::move(language)};
  }
  return {SplitKind::OtherConfig, {}, 0, {}};
}

DeviceSpec ReadDeviceSpec(std::string_view abiList, std::string_view density, std::string_view locale,
                          std::string_view sdk) {
  DeviceSpec spec;
  std::string_view abis = Trim(abiList);
  while (!abis.empty()) {
    const std::size_t comma = abis.find(',');
    const std::string_view abi = Trim(abis.substr(0, comma));
    // An ABI's name; anything else (a shell's complaint) tells nothing.
    const bool named = !abi.empty() && std::all_of(abi.begin(), abi.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    if (!named) {
      spec.abis.clear();
      break;
    }
    spec.abis.emplace_back(abi);
    abis = comma == std::string_view::npos ? std::string_view() : abis.substr(comma + 1);
  }
  const std::string_view dpi = Trim(density);
  int value = 0;
  const auto [end, error] = std::from_chars(dpi.data(), dpi.data() + dpi.size(), value);
  if (error == std::errc() && end == dpi.data() + dpi.size() && value > 0) spec.density = value;
  spec.language = LanguageOf(Trim(locale));
  const std::string_view level = Trim(sdk);
  int api = 0;
  const auto [levelEnd, levelError] = std::from_chars(level.data(), level.data() + level.size(), api);
  if (levelError == std::errc() && levelEnd == level.data() + level.size() && api > 0) spec.sdk = api;
  return spec;
}

std::vector<std::size_t> ChooseSplits(const std::vector<std::string>& splitNames, const DeviceSpec& spec) {
  std::vector<SplitRole> roles;
  roles.reserve(splitNames.size());
  for (const std::string& name : splitNames) roles.push_back(RoleOf(name));

  // The one ABI split to take: the device's most preferred ABI that has one.
  std::optional<std::string> abi;
  for (const std::string& wanted : spec.abis) {
    if (std::any_of(roles.begin(), roles.end(),
                    [&](const SplitRole& r) { return r.kind == SplitKind::Abi && r.abi == wanted; })) {
      abi = wanted;
      break;
    }
  }
  // The one density to take: the nearest at or above the device's, else the nearest below.
  std::optional<int> density;
  if (spec.density > 0) {
    int above = std::numeric_limits<int>::max();
    int below = 0;
    for (const SplitRole& role : roles) {
      if (role.kind != SplitKind::Density) continue;
      if (role.density >= spec.density) above = std::min(above, role.density);
      if (role.density < spec.density) below = std::max(below, role.density);
    }
    if (above != std::numeric_limits<int>::max())
      density = above;
    else if (below > 0)
      density = below;
  }
  const bool languageMatches =
      !spec.language.empty() && std::any_of(roles.begin(), roles.end(), [&](const SplitRole& r) {
        return r.kind == SplitKind::Language && r.language == spec.language;
      });

  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < roles.size(); ++i) {
    const SplitRole& role = roles[i];
    bool take = true;
    switch (role.kind) {
      case SplitKind::Abi: take = spec.abis.empty() || (abi && role.abi == *abi); break;
      case SplitKind::Density: take = spec.density <= 0 || (density && role.density == *density); break;
      case SplitKind::Language: take = !languageMatches || role.language == spec.language; break;
      case SplitKind::Base:
      case SplitKind::Feature:
      case SplitKind::OtherConfig: break;
    }
    if (take) chosen.push_back(i);
  }
  return chosen;
}

namespace {

// A standalone's ABI as the device names it ("" for none) and its density in dots per inch (0 for
// none), from the words of its file name between "-" and "_". The longer of two ABI names that
// begin alike is tried first: "x86_64" before "x86".
std::pair<std::string, int> StandaloneTargeting(std::string_view fileName) {
  std::string name = LowerAscii(fileName);
  if (name.ends_with(".apk")) name.resize(name.size() - 4);
  for (char& c : name) c = c == '-' ? '_' : c;
  const std::string words = "_" + name + "_";
  std::string abi;
  std::size_t longest = 0;
  for (const auto& [inName, deviceName] : kAbis) {
    if (inName.size() > longest && words.find("_" + std::string(inName) + "_") != std::string::npos) {
      abi = deviceName;
      longest = inName.size();
    }
  }
  int dpi = 0;
  for (const auto& [densityName, value] : kDensities) {
    if (words.find("_" + std::string(densityName) + "_") != std::string::npos) dpi = value;
  }
  return {abi, dpi};
}

}  // namespace

std::optional<std::size_t> ChooseStandalone(const std::vector<std::string>& fileNames, const DeviceSpec& spec) {
  // Rank by ABI: the device's preference, an APK for no ABI after every named one.
  const std::size_t unnamed = spec.abis.size();
  std::optional<std::size_t> bestRank;
  std::vector<std::pair<std::size_t, int>> candidates;  // index, density
  for (std::size_t i = 0; i < fileNames.size(); ++i) {
    const auto [abi, dpi] = StandaloneTargeting(fileNames[i]);
    std::size_t rank = unnamed;
    if (!abi.empty() && !spec.abis.empty()) {
      const auto found = std::find(spec.abis.begin(), spec.abis.end(), abi);
      if (found == spec.abis.end()) continue;
      rank = static_cast<std::size_t>(found - spec.abis.begin());
    }
    if (bestRank && rank > *bestRank) continue;
    if (!bestRank || rank < *bestRank) candidates.clear();
    bestRank = rank;
    candidates.emplace_back(i, dpi);
  }
  if (candidates.empty()) return std::nullopt;
  // The nearest density at or above the device's, else the nearest below; the first where the
  // device tells none or the APKs name none.
  std::optional<std::pair<std::size_t, int>> above;
  std::optional<std::pair<std::size_t, int>> below;
  for (const auto& candidate : candidates) {
    if (spec.density <= 0 || candidate.second <= 0) continue;
    if (candidate.second >= spec.density && (!above || candidate.second < above->second)) above = candidate;
    if (candidate.second < spec.density && (!below || candidate.second > below->second)) below = candidate;
  }
  if (above) return above->first;
  if (below) return below->first;
  return candidates.front().first;
}

}  // namespace velmora::workflow
