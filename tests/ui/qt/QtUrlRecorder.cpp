#include "QtUrlRecorder.h"

#include <QDesktopServices>

#include <utility>

namespace velmora::test {

QtUrlRecorder::QtUrlRecorder(QStringList schemes) : schemes_(std::move(schemes)) {
  for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "open");
}

QtUrlRecorder::~QtUrlRecorder() {
  for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
}

}  // namespace velmora::test
