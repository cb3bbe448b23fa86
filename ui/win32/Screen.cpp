#include "ui/Screen.h"

#include "ui/win32/Native.h"

namespace velmora::ui {

Rect WorkArea() {
  RECT area{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) return {};
  return {area.left, area.top, area.right - area.left, area.bottom - area.top};
}

}  // namespace velmora::ui
