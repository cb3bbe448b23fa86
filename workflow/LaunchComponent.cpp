#include "workflow/LaunchComponent.h"

#include <cstddef>

#include "workflow/LauncherActivity.h"

namespace velmora::workflow {
namespace {

// Markers are matched against the listing lowered in A-Z only; values are copied as received.
constexpr std::string_view kManifestMarker = "android manifest:";
constexpr std::string_view kPackageMarker = "a: package=\"";

constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The marker's last character that lowering cannot change: searching for it runs at memchr's
// speed through the ~20 MB resource table in front of the manifest.
constexpr std::size_t AnchorOf(std::string_view marker) {
  std::size_t i = marker.size();
  while (i > 0 && IsAsciiLetter(marker[i - 1])) --i;
  return i == 0 ? std::string_view::npos : i - 1;
}
static_assert(AnchorOf(kManifestMarker) != std::string_view::npos);
static_assert(AnchorOf(kPackageMarker) != std::string_view::npos);

bool EqualsLowered(std::string_view text, std::string_view lowerMarker) {
  for (std::size_t i = 0; i < lowerMarker.size(); ++i) {
    if (LowerAscii(text[i]) != lowerMarker[i]) return false;
  }
  return true;
}

// The first position at or after `from` where `text`, lowered in A-Z, reads `lowerMarker`; npos
// when there is none. The marker must hold a character other than a letter.
std::size_t FindLowered(std::string_view text, std::string_view lowerMarker, std::size_t from) {
  const std::size_t anchor = AnchorOf(lowerMarker);
  for (std::size_t at = text.find(lowerMarker[anchor], from + anchor); at != std::string_view::npos;
       at = text.find(lowerMarker[anchor], at + 1)) {
    const std::size_t start = at - anchor;
    if (text.size() - start >= lowerMarker.size() && EqualsLowered(text.substr(start), lowerMarker)) return start;
  }
  return std::string_view::npos;
}

// The value of the first package attribute after the manifest marker, up to the next quote
// wherever that is; empty when either is missing.
std::string_view ReadPackage(std::string_view listing, std::size_t markerAt) {
  const std::size_t attributeAt = FindLowered(listing, kPackageMarker, markerAt + 1);
  if (attributeAt == std::string_view::npos) return {};
  const std::size_t valueAt = attributeAt + kPackageMarker.size();
  const std::size_t closeAt = listing.find('"', valueAt);
  if (closeAt == std::string_view::npos) return {};
  return listing.substr(valueAt, closeAt - valueAt);
}

// The element tree: every line after the marker's own.
std::string_view TreeAfter(std::string_view listing, std::size_t markerAt) {
  const std::size_t lineEnd = listing.find('\n', markerAt);
  return lineEnd == std::string_view::npos ? std::string_view{} : listing.substr(lineEnd + 1);
}

// Nothing from the APK may change the words of the launch command.
bool IsSafeName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_') return false;
  }
  return true;
}

}  // namespace

LaunchReading ReadLaunchComponentOrWhy(std::string_view listing) {
  const std::size_t markerAt = FindLowered(listing, kManifestMarker, 0);
  if (markerAt == std::string_view::npos) return {std::nullopt, Unsupported::NoManifest};
  const std::string_view package = ReadPackage(listing, markerAt);
  if (package.empty()) return {std::nullopt, Unsupported::NoManifest};
  if (!IsSafeName(package)) return {std::nullopt, Unsupported::OddName};
  const std::string_view activity = FindLauncherActivity(TreeAfter(listing, markerAt));
  if (activity.empty()) return {std::nullopt, Unsupported::NoLauncher};
  if (!IsSafeName(activity)) return {std::nullopt, Unsupported::OddName};
  // As `am start -n` reads it: a name with no dot is a class in the package, a leading dot is
  // completed by the device, and a dotted name is already fully qualified.
  const bool relative = activity.find('.') == std::string_view::npos;
  return {LaunchComponent{std::string(package), (relative ? "." : "") + std::string(activity)}, {}};
}

std::optional<LaunchComponent> ReadLaunchComponent(std::string_view listing) {
  return ReadLaunchComponentOrWhy(listing).component;
}

std::string ReadPackageName(std::string_view listing) {
  const std::size_t markerAt = FindLowered(listing, kManifestMarker, 0);
  if (markerAt == std::string_view::npos) return {};
  return std::string(ReadPackage(listing, markerAt));
}

}  // namespace velmora::workflow
