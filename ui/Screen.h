#pragma once
// The screen the program runs on.

namespace velmora::ui {

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The primary screen's area not taken by panels and taskbars, in screen pixels.
Rect WorkArea();

}  // namespace velmora::ui
