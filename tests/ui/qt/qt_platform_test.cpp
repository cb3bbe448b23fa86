// The Qt platform the form layer asks for, from the session's environment: X11 through XWayland
// (Wayland should it not answer) where a Wayland session has it and the user chose nothing, Qt's
// own choice everywhere else.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/RowName.h"
#include "ui/qt/Platform.h"

namespace velmora::ui {
namespace {

struct Case {
  const char* name;
  SessionEnvironment environment;  // session type, WAYLAND_DISPLAY, DISPLAY, QT_QPA_PLATFORM
  std::string chosen;
};

void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

class QtPlatform : public ::testing::TestWithParam<Case> {};

TEST_P(QtPlatform, ChosenFromTheSession) { EXPECT_EQ(ChosenQtPlatform(GetParam().environment), GetParam().chosen); }

INSTANTIATE_TEST_SUITE_P(Sessions, QtPlatform,
                         ::testing::ValuesIn(std::vector<Case>{
                             {"Wayland session with XWayland", {"wayland", "wayland-0", ":0", ""}, "xcb;wayland"},
                             {"Wayland session type alone, with XWayland", {"wayland", "", ":1", ""}, "xcb;wayland"},
                             {"Wayland display alone, with XWayland", {"", "wayland-0", ":0", ""}, "xcb;wayland"},
                             {"Wayland display inside an X11 session", {"x11", "wayland-1", ":0", ""}, "xcb;wayland"},
                             {"Wayland without XWayland", {"wayland", "wayland-0", "", ""}, ""},
                             {"user chose Wayland", {"wayland", "wayland-0", ":0", "wayland"}, ""},
                             {"user chose X11", {"wayland", "wayland-0", ":0", "xcb"}, ""},
                             {"user chose offscreen", {"wayland", "wayland-0", ":0", "offscreen"}, ""},
                             {"X11 session", {"x11", "", ":0", ""}, ""},
                             {"text console", {"tty", "", "", ""}, ""},
                             {"nothing set", {"", "", "", ""}, ""},
                         }),
                         test::RowName<Case>);

}  // namespace
}  // namespace velmora::ui
