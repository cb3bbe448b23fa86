#pragma once
// A multi-line text box.

#include <string>
#include <vector>

#include "ui/Control.h"

namespace velmora::ui {

class Memo : public Control {
 public:
  explicit Memo(Form& owner);

  void SetReadOnly(bool readOnly);
  void SetVerticalScrollBar(bool shown);

  // Adds `text` as a new last line and scrolls to it. Each line break in it (CR, LF or CRLF)
  // starts another line; an empty text adds one empty line.
  void AppendLine(const std::string& text);
  // Replaces the last line with `text`, as AppendLine would add it, and scrolls to it; on an
  // empty memo it is AppendLine.
  void ReplaceLastLine(const std::string& text);
  std::vector<std::string> Lines() const;
};

}  // namespace velmora::ui
