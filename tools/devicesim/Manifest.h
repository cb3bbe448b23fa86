#pragma once
// What the device knows of an installed package, read from `aapt dump xmltree APK
// AndroidManifest.xml`, and the naming rules Android applies to its classes and components.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velmora::devicesim {

struct PackageInfo {
  std::string name;                  // empty when the text holds no manifest package
  std::set<std::string> activities;  // fully qualified; activity-aliases included
  std::int64_t versionCode = 0;      // Android's default when the manifest gives none
  int targetSdk = 1;                 // targetSdkVersion, else minSdkVersion, else 1, as Android reads it
  bool testOnly = false;             // application android:testOnly="true"
  std::string split;                 // the manifest's split name; empty for a base APK
  bool splitRequired = false;        // application android:isSplitRequired="true"
};

// Reads aapt's xmltree listing: the manifest's package, split and android:versionCode, uses-sdk's
// target, application's android:testOnly and android:isSplitRequired, and the android:name of every
// activity and activity-alias directly under application, qualified like Android's package parser
// does.
PackageInfo ReadManifestTree(std::string_view xmltree);

// A manifest class name made full: ".X" and "X" (no dot) belong to the package, "a.b.X" is kept.
std::string QualifyManifestClass(std::string_view package, std::string_view name);

struct Component {
  std::string package;
  std::string className;  // fully qualified
};

// `am start -n` naming: "PKG/.X" names PKG.X, "PKG/a.b.X" names a.b.X. Nothing for text that has
// no package or no class around its slash.
std::optional<Component> ParseComponent(std::string_view text);

// The short form Android prints in an Intent: "PKG/.X" when the class lies in the package.
std::string ShortComponent(const Component& component);

}  // namespace velmora::devicesim
