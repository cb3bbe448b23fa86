#include "ui/qt/Platform.h"

namespace velmora::ui {

// A Wayland client cannot place its windows: the compositor does, so the main window would not
// reach the work area's corner nor the chooser be centred over it. Through XWayland the window
// manager honours the positions asked for.
std::string ChosenQtPlatform(const SessionEnvironment& environment) {
  const bool wayland = environment.sessionType == "wayland" || !environment.waylandDisplay.empty();
  if (wayland && !environment.x11Display.empty() && environment.qtPlatform.empty()) return "xcb;wayland";
  return {};
}

}  // namespace velmora::ui
