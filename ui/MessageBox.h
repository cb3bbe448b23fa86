#pragma once
// The error box and the question box. Both show `text` as their first paragraph and, when it is
// not empty, `explanation` as a second one; all as plain text.

#include <string>

namespace velmora::ui {

// A modal box with the error icon and a single OK button, centred on the screen. Returns when the
// user has dismissed it, or at once when the application has ended.
void ShowErrorBox(const std::string& text, const std::string& explanation = {});

// A modal box with the warning icon and the buttons Yes and No, centred on the screen; the default
// button (Enter) is Yes when `yesIsDefault`, else No. Returns true for Yes; false for No, for the
// close box or Escape, and at once when the application has ended.
bool AskYesNoBox(const std::string& text, const std::string& explanation, bool yesIsDefault);

}  // namespace velmora::ui
