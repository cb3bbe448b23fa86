#include "ui/Desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace velmora::ui {

// On Linux Qt hands the address to xdg-open (or the portal) as an argument, never to a shell.
bool OpenAddress(const std::string& address) {
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

}  // namespace velmora::ui
