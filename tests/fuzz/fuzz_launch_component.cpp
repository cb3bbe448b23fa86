// Property: whatever the packaging tool answers, the component is empty or "package/activity" of
// ASCII letters, digits, "." and "_" only, so nothing from an APK can change the launch command.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "workflow/LaunchComponent.h"

namespace {

bool Allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view listing(reinterpret_cast<const char*>(data), size);
  const std::string component = velmora::workflow::ReadLaunchComponent(listing);
  if (component.empty()) return 0;
  const std::size_t slash = component.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == component.size()) std::abort();
  for (std::size_t i = 0; i < component.size(); ++i) {
    if (i != slash && !Allowed(component[i])) std::abort();
  }
  return 0;
}
