#pragma once
// The APKs of one app given together (a base and its splits): which file is which, read from their
// manifests, and which of them a device needs, read from its properties. Pure.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::workflow {

// The split name in a manifest listing (`aapt l -a`): the `split` attribute of the manifest
// element itself; empty for a base APK (one without it). None when the listing holds no manifest.
std::optional<std::string> ReadSplitName(std::string_view listing);

// What a split is for, from its name: a configuration split names its configuration after
// "config." (an ABI as "arm64_v8a", a screen density as "xxhdpi", a language as "en"), a feature
// split any other name.
enum class SplitKind { Base, Feature, Abi, Density, Language, OtherConfig };

struct SplitRole {
  SplitKind kind = SplitKind::Base;
  std::string abi;       // Abi: as the device names it, "arm64-v8a"
  int density = 0;       // Density: dots per inch of its bucket (xxhdpi: 480)
  std::string language;  // Language: lowered, "en"
};

SplitRole RoleOf(std::string_view splitName);

// What a device says of itself that decides its splits. An empty or zero field is not known.
struct DeviceSpec {
  std::vector<std::string> abis;  // in order of preference
  int density = 0;
  std::string language;  // lowered, "en"
  int sdk = 0;           // Android's API level: 21 is Android 5.0, the first to take splits
};

// Reads `getprop ro.product.cpu.abilist`, `getprop ro.sf.lcd_density`, `getprop
// persist.sys.locale` (a BCP 47 tag such as "en-US"; its language is kept) and `getprop
// ro.build.version.sdk`.
DeviceSpec ReadDeviceSpec(std::string_view abiList, std::string_view density, std::string_view locale,
                          std::string_view sdk = {});

// The first API level that installs a base with its splits.
inline constexpr int kFirstSplitSdk = 21;

// Of the standalone APKs of a set (bundletool's standalones/, each a whole app for one ABI and one
// screen density, its file name saying which: "standalone-armeabi_v7a_hdpi.apk"), the index of
// the one for a device of `spec`: of those whose ABI the device runs (or that name none), the
// device's most preferred ABI first, a named ABI before none; then the density nearest at or above
// the device's, else the nearest below. None when the device runs none of them.
std::optional<std::size_t> ChooseStandalone(const std::vector<std::string>& fileNames, const DeviceSpec& spec);

// The indexes of the splits (by their names, "" for the base) that a device of `spec` needs, in
// their given order: the base, every feature split and every configuration split of a kind not
// known here; of the ABI splits the one of the device's most preferred ABI; of the density splits
// the nearest at or above the device's density, else the nearest below; the language splits of
// the device's language, or all of them when none is. Where the device does not tell a property,
// every split of that kind is taken: the device picks among them itself.
std::vector<std::size_t> ChooseSplits(const std::vector<std::string>& splitNames, const DeviceSpec& spec);

}  // namespace velmora::workflow
