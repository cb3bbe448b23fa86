#pragma once
// While one lives, the addresses that Qt would hand to the desktop with the schemes given are
// recorded in it instead.

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace velmora::test {

class QtUrlRecorder : public QObject {
  Q_OBJECT

 public:
  explicit QtUrlRecorder(QStringList schemes);
  ~QtUrlRecorder() override;

  QList<QUrl> urls;

 public slots:
  void open(const QUrl& url) { urls.append(url); }

 private:
  QStringList schemes_;
};

}  // namespace velmora::test
