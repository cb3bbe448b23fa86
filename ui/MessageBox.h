#pragma once
// The error box.

#include <string>

namespace velmora::ui {

// A modal box with the error icon, `text` and a single OK button, centred on the screen. Returns
// when the user has dismissed it, or at once when the application has ended.
void ShowErrorBox(const std::string& text);

}  // namespace velmora::ui
