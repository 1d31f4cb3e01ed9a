#include "app/downloads.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <set>

#include "core/download_name.hpp"
#include "core/log_line.hpp"

namespace corvane {
namespace {

// Sees every event on its way through the application (UI thread) and tells
// the gate of the window system's own clicks and key presses in the main
// window. A page's scripted clicks never pass here.
class GestureWatch : public QObject {
 public:
  GestureWatch(QWidget* mainWindow, std::shared_ptr<DownloadGate> gate, QObject* parent)
      : QObject(parent), mainWindow_(mainWindow), gate_(std::move(gate)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::KeyPress) && event->spontaneous() &&
        watched->isWindowType() && mainWindow_ && watched == mainWindow_->windowHandle())
      gate_->userGesture(QDateTime::currentMSecsSinceEpoch());
    return false;
  }

 private:
  QPointer<QWidget> mainWindow_;
  std::shared_ptr<DownloadGate> gate_;
};

}  // namespace

QString downloadFolder() {
  const QString fromEnv = qEnvironmentVariable("XDG_DOWNLOAD_DIR");
  if (!fromEnv.isEmpty()) return fromEnv;
  const QString standard = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  return standard.isEmpty() ? QDir::home().filePath("Downloads") : standard;
}

void acceptDownloads(QWebEngineProfile* profile, QWidget* mainWindow, const QWebEnginePage* mainPage) {
  auto gate = std::make_shared<DownloadGate>();
  QCoreApplication::instance()->installEventFilter(new GestureWatch(mainWindow, gate, profile));
  // Names handed out in this run whose files may not exist yet: two quick
  // downloads of the same name must not get the same path.
  auto pending = std::make_shared<std::set<QString>>();
  QObject::connect(
      profile, &QWebEngineProfile::downloadRequested, profile,
      [pending, gate, mainPage](QWebEngineDownloadRequest* request) {
        const auto refuse = [request](const std::string& why) {
          logLine("Corvane: " + why);
          request->cancel();
        };
        auto exported = exportDownloadName(request->suggestedFileName().toStdString());
        if (!exported) return refuse(exported.error());
        const bool fromMain = request->page() && request->page() == mainPage;
        if (auto admitted = gate->admit(fromMain, QDateTime::currentMSecsSinceEpoch()); !admitted)
          return refuse(admitted.error());
        const QString folder = downloadFolder();
        if (!QDir().mkpath(folder)) return refuse("download refused: cannot create the download folder");
        const QDir dir(folder);
        const std::string name = uniqueDownloadName(exported.value(), [&](const std::string& candidate) {
          const QString path = dir.filePath(QString::fromStdString(candidate));
          return pending->count(path) > 0 || QFileInfo::exists(path);
        });
        const QString path = dir.filePath(QString::fromStdString(name));
        pending->insert(path);
        request->setDownloadDirectory(folder);
        request->setDownloadFileName(QString::fromStdString(name));
        QObject::connect(
            request, &QWebEngineDownloadRequest::isFinishedChanged, request, [request, pending, path] {
              pending->erase(path);
              if (request->state() != QWebEngineDownloadRequest::DownloadCompleted)
                logLine("Corvane: download failed: " + request->interruptReasonString().toStdString());
            });
        request->accept();
      });
}

}  // namespace corvane
