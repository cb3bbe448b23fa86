#include "ui/FileDialog.h"

#include <utility>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSize>
#include <QStandardPaths>
#include <QStringList>

#include "ui/Application.h"
#include "ui/qt/Native.h"

namespace velmora::ui {
namespace {

QString NameFilter(const FileFilter& filter) {
  QStringList patterns;
  for (const std::string& pattern : filter.patterns) patterns.append(QString::fromStdString(pattern));
  if (patterns.isEmpty()) patterns.append(QStringLiteral("*"));
  return QString::fromStdString(filter.name) + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

}  // namespace

std::vector<std::string> AskOpenFiles(const OpenFileRequest& request) {
  if (Application::Terminated()) return {};
  // The platform theme's dialog where it offers one (GTK, KDE, the desktop portal), Qt's own
  // elsewhere. No parent: like the error box it is centred on the screen and blocks every window.
  QFileDialog dialog(nullptr, QString::fromStdString(request.title));
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(request.several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  QStringList filters;
  for (const FileFilter& filter : request.filters) filters.append(NameFilter(filter));
  dialog.setNameFilters(filters);
  // Qt opens where the last dialog of the process was left; the request's folder wins.
  if (!request.folder.empty()) dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(request.folder)));
  // Qt's own dialog opens at its size hint, which cuts its columns and side bar short; it opens
  // larger, as far as the screen has room with its frame. A desktop's dialog sizes itself.
  QSize size = dialog.sizeHint().expandedTo(QSize(Scaled(800), Scaled(520)));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
  }
  dialog.resize(size);
  if (dialog.exec() != QDialog::Accepted || Application::Terminated()) return {};
  std::vector<std::string> paths;
  // The file system's own bytes, as a path given on the command line would be.
  for (const QString& chosen : dialog.selectedFiles()) paths.push_back(QFile::encodeName(chosen).toStdString());
  return paths;
}

std::string DownloadsOrHomeFolder() {
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (!downloads.isEmpty() && QFileInfo(downloads).isDir()) return QFile::encodeName(downloads).toStdString();
  const QString home = QDir::homePath();
  return home.isEmpty() ? std::string() : QFile::encodeName(home).toStdString();
}

}  // namespace velmora::ui
