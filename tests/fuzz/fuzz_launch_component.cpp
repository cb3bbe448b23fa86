// Property: whatever the packaging tool answers, the component is none, or a package and an
// activity of ASCII letters, digits, "." and "_" only, so nothing from an APK can change the launch
// command.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "workflow/LaunchComponent.h"

namespace {

bool Allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

bool SafeName(const std::string& name) { return !name.empty() && std::all_of(name.begin(), name.end(), Allowed); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view listing(reinterpret_cast<const char*>(data), size);
  const std::optional<velmora::workflow::LaunchComponent> component = velmora::workflow::ReadLaunchComponent(listing);
  if (!component) return 0;
  if (!SafeName(component->package) || !SafeName(component->activity)) std::abort();
  return 0;
}
