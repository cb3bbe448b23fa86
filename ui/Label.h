#pragma once
// A line of static text that may act as a link.

#include <cstdint>
#include <functional>
#include <string>

#include "ui/Control.h"

namespace velmora::ui {

// 0xRRGGBB.
using Color = std::uint32_t;
inline constexpr Color kBlue = 0x0000FF;

enum class Alignment { Left, Right };
enum class Cursor { Default, HandPoint };

class Label : public Control {
 public:
  explicit Label(Form& owner);

  void SetCaption(const std::string& caption);
  std::string Caption() const;
  void SetFontColor(Color color);
  void SetAlignment(Alignment alignment);
  void SetCursor(Cursor cursor);
  // Runs when the left mouse button is released over the label.
  void SetOnClick(std::function<void()> handler);
};

}  // namespace velmora::ui
