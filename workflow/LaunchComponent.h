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

// Pure reader of a manifest listing. The package is the manifest's package attribute; the activity
// is the launcher activity (or activity alias) of the application. None when the listing has no
// manifest, no enabled launcher (a disabled application has none), or a name holding anything but
// ASCII letters, digits, "." and "_": the APK is not supported.
std::optional<LaunchComponent> ReadLaunchComponent(std::string_view listing);

}  // namespace velmora::workflow
