#include "ui/Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace velmora::ui {

Rect WorkArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  const QRect area = screen->availableGeometry();
  return {area.x(), area.y(), area.width(), area.height()};
}

}  // namespace velmora::ui
