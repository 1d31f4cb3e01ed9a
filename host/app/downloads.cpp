#include "app/downloads.hpp"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <iostream>
#include <memory>
#include <set>

#include "core/download_name.hpp"

namespace corvane {

QString downloadFolder() {
  const QString fromEnv = qEnvironmentVariable("XDG_DOWNLOAD_DIR");
  if (!fromEnv.isEmpty()) return fromEnv;
  const QString standard = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  return standard.isEmpty() ? QDir::home().filePath("Downloads") : standard;
}

void acceptDownloads(QWebEngineProfile* profile) {
  // Names handed out in this run whose files may not exist yet: two quick
  // downloads of the same name must not get the same path.
  auto pending = std::make_shared<std::set<QString>>();
  QObject::connect(
      profile, &QWebEngineProfile::downloadRequested, profile, [pending](QWebEngineDownloadRequest* request) {
        const QString folder = downloadFolder();
        if (!QDir().mkpath(folder)) {
          std::cerr << "Corvane: download refused: cannot create the download folder\n";
          request->cancel();
          return;
        }
        const QDir dir(folder);
        const std::string name = uniqueDownloadName(
            safeDownloadName(request->suggestedFileName().toStdString()), [&](const std::string& candidate) {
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
                std::cerr << "Corvane: download failed: " << request->interruptReasonString().toStdString()
                          << "\n";
            });
        request->accept();
      });
}

}  // namespace corvane
