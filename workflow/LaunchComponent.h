#pragma once
// What to start once the APK is installed: its package and launcher activity, read from the
// packaging tool's manifest listing (`aapt l -a`). Pure; the launch command renders the pair.

#include <optional>
#include <string>
#include <string_view>

namespace velmora::workflow {

struct LaunchComponent {
  std::string package;
  // As `am start -n` reads it after the package and "/": ".Name" for a class in the package,
  // "a.b.Name" fully qualified.
  std::string activity;
  bool operator==(const LaunchComponent&) const = default;
};

// Why an APK is not supported.
enum class Unsupported {
  NoManifest,  // the listing holds no manifest with a package: not an APK, or a damaged one
  NoLauncher,  // no enabled launcher activity: nothing to start
  OddName,     // the package or the activity holds other characters than ReadLaunchComponent allows
};

struct LaunchReading {
  std::optional<LaunchComponent> component;
  Unsupported why = Unsupported::NoManifest;  // when there is no component
};

// ReadLaunchComponent, saying why there is none.
LaunchReading ReadLaunchComponentOrWhy(std::string_view listing);

// Pure reader of a manifest listing. The package is the manifest's package attribute; the activity
// is the launcher activity (or activity alias) of the application. None when the listing has no
// manifest, no enabled launcher (a disabled application has none), or a name holding anything but
// ASCII letters, digits, "." and "_": the APK is not supported.
std::optional<LaunchComponent> ReadLaunchComponent(std::string_view listing);

// The manifest's package attribute as the listing gives it, for an APK that need not have a
// launcher (a split); empty when the listing holds no manifest with one.
std::string ReadPackageName(std::string_view listing);

}  // namespace velmora::workflow
