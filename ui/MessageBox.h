#pragma once
// The error box and the question box. Both show `text` as their first paragraph and, when it is
// not empty, `explanation` as a second one; all as plain text.

#include <string>

namespace velmora::ui {

// A modal box with the error icon and a single OK button, centred on the screen. Returns when the
// user has dismissed it, or at once when the application has ended.
void ShowErrorBox(const std::string& text, const std::string& explanation = {});

// A modal box with the warning icon and two buttons, `agreeButton` (a label saying what it does)
// and Cancel, centred on the screen; the default button (Enter) is the agreeing one when
// `agreeIsDefault`, else Cancel. Returns true for the agreeing button; false for Cancel, for the
// close box or Escape, and at once when the application has ended. Where the system cannot label
// its buttons (Windows without common controls 6), they are Yes and No.
bool AskYesNoBox(const std::string& text, const std::string& explanation, const std::string& agreeButton,
                 bool agreeIsDefault);

}  // namespace velmora::ui
