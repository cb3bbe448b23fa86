#pragma once
// What the device knows of an installed package, read from `aapt dump xmltree APK
// AndroidManifest.xml`, and the naming rules Android applies to its classes and components.

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velmora::devicesim {

struct PackageInfo {
  std::string name;                  // empty when the text holds no manifest package
  std::set<std::string> activities;  // fully qualified; activity-aliases included
};

// Reads aapt's xmltree listing: the manifest's package and the android:name of every activity and
// activity-alias directly under application, qualified like Android's package parser does.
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
