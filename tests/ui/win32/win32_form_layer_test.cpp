// What only the Win32 back end of the form layer has, beside the contract
// (tests/ui/FormLayerContract.cpp) that every back end passes, driven by window messages under
// Wine: a label's press and release, and the window icon.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Icon.h"
#include "tests/support/Forms.h"
#include "tests/support/RowName.h"
#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/Label.h"
#include "ui/win32/Native.h"

namespace velmora::ui {
namespace {

// A label clicks when the left button, pressed on it, is released over it.
struct LabelClickRow {
  const char* name;
  std::vector<UINT> messages;
  POINT releaseAt;
  int clicks;
};

void PrintTo(const LabelClickRow& row, std::ostream* out) { *out << row.name; }

class Win32LabelClicks : public ::testing::TestWithParam<LabelClickRow> {};

TEST_P(Win32LabelClicks, OnReleaseOverIt) {
  const LabelClickRow& row = GetParam();
  Form form;
  Label label(form);
  label.SetBounds(8, 95, 107, 13);
  label.SetCaption("By Tavrin");
  int clicks = 0;
  label.SetOnClick([&] { ++clicks; });
  form.Show();
  HWND hwnd = WindowOf(label);
  for (const UINT message : row.messages) {
    const POINT at = message == WM_LBUTTONUP ? row.releaseAt : POINT{5, 5};
    PostMessageW(hwnd, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(at.x, at.y));
  }
  Application::ProcessMessages();
  EXPECT_EQ(clicks, row.clicks);
  EXPECT_TRUE(GetCapture() != hwnd);
}

INSTANTIATE_TEST_SUITE_P(Rows, Win32LabelClicks,
                         ::testing::ValuesIn(std::vector<LabelClickRow>{
                             {"press and release on it", {WM_LBUTTONDOWN, WM_LBUTTONUP}, {5, 5}, 1},
                             {"released elsewhere", {WM_LBUTTONDOWN, WM_LBUTTONUP}, {500, 5}, 0},
                             {"release without a press", {WM_LBUTTONUP}, {5, 5}, 0},
                             {"two clicks", {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}, {5, 5}, 2},
                         }),
                         test::RowName<LabelClickRow>);

TEST(Win32FormLayer, IconComesFromPngBytes) {
  const unsigned char notPng[] = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  EXPECT_TRUE(!Application::SetIconPng(notPng, sizeof notPng));
  EXPECT_TRUE(!Application::SetIconPng(nullptr, 0));
  const auto hasIcons = [](HWND form) {
    return SendMessageW(form, WM_GETICON, ICON_BIG, 0) != 0 && SendMessageW(form, WM_GETICON, ICON_SMALL, 0) != 0;
  };
  // Before the forms exist, as start-up sets it, and again while they do.
  EXPECT_TRUE(Application::SetIconPng(app::kIconPng.data(), app::kIconPng.size()));
  test::Forms forms;
  EXPECT_TRUE(hasIcons(WindowOf(forms.main)));
  // A dialog frame shows no icon.
  EXPECT_EQ(SendMessageW(WindowOf(forms.ems), WM_GETICON, ICON_SMALL, 0), LRESULT{0});
  const auto before = SendMessageW(WindowOf(forms.main), WM_GETICON, ICON_BIG, 0);
  EXPECT_TRUE(Application::SetIconPng(app::kIconPng.data(), app::kIconPng.size()));
  EXPECT_TRUE(hasIcons(WindowOf(forms.main)));
  EXPECT_TRUE(SendMessageW(WindowOf(forms.main), WM_GETICON, ICON_BIG, 0) != before);
}

}  // namespace
}  // namespace velmora::ui
