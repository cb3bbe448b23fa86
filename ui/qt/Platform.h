#pragma once
// Which Qt platform the form layer asks for, from the session's environment. Pure: no Qt, no
// reading of the process's environment, so every case can be tested.

#include <string>

namespace velmora::ui {

// The variables the choice looks at; an empty value counts as unset, as it does for Qt and Xlib.
struct SessionEnvironment {
  std::string sessionType;     // XDG_SESSION_TYPE
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string x11Display;      // DISPLAY
  std::string qtPlatform;      // QT_QPA_PLATFORM: the user's own choice
};

// In a Wayland session where an X server is there too (XWayland) and the user has chosen no
// platform: "xcb;wayland", X11 and, should its server not answer, Wayland as Qt would have chosen.
// Empty otherwise, leaving the choice to Qt and the user.
std::string ChosenQtPlatform(const SessionEnvironment& environment);

}  // namespace velmora::ui
