#include "app/data_files.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <filesystem>
#include <system_error>

namespace corvane {
namespace {

// Every name a store file could be given before store names were a fixed
// list, which covers the fixed names, the ".unreadable-<time>" copies and
// the temporary files a write leaves behind when cut short
// ("<name>.XXXXXX", "<name>.new-<random>").
bool couldBeStoreFileName(const QString& name) {
  if (name.isEmpty() || name.startsWith('.')) return false;
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                    u == '-' || u == '_';
    if (!ok) return false;
  }
  return true;
}

// A name beside `path` that nothing uses: the new content is written there
// first, so the file created is always a new one.
QString freshNameBeside(const QString& path) {
  for (;;) {
    const QString candidate = path + ".new-" + QString::number(QRandomGenerator::global()->generate64(), 36);
    if (!QFileInfo::exists(candidate) && !isLink(candidate)) return candidate;
  }
}

// Removes a file or a link (the link itself); true when nothing is left there.
bool removeEntry(const QString& path) {
  std::error_code ec;
  std::filesystem::remove(QFileInfo(path).filesystemFilePath(), ec);
  return !ec;
}

}  // namespace

bool isLink(const QString& path) { return QFileInfo(path).isSymLink(); }

Status makePrivateSubfolder(const QString& dataDir, const QString& name, const std::string& what) {
  constexpr auto kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
  if (!QDir(dataDir).exists()) {
    if (!QDir().mkpath(QFileInfo(dataDir).absolutePath()) || !QDir().mkdir(dataDir, kPrivate))
      return Error{"cannot create the data folder " + dataDir.toStdString()};
  }
  const QString dir = QDir(dataDir).filePath(name);
  if (isLink(dir)) return Error{"the " + what + " folder is a link; nothing kept"};
  if (!QDir(dir).exists() && !QDir().mkdir(dir, kPrivate)) return Error{"cannot create " + dir.toStdString()};
  QFile::setPermissions(dir, kPrivate);
  return okStatus();
}

Status replaceFile(const QString& path, std::initializer_list<std::string_view> pieces,
                   QFileDevice::Permissions permissions) {
  return replaceFileStreamed(
      path,
      [pieces](const PieceSink& write) -> Status {
        for (std::string_view piece : pieces)
          if (!write(piece)) break;  // the commit reports the failed write
        return okStatus();
      },
      permissions);
}

Status replaceFileStreamed(const QString& path, const std::function<Status(const PieceSink&)>& produce,
                           QFileDevice::Permissions permissions,
                           const std::function<Status(const QString& written)>& beforeRename) {
  const QString name = QFileInfo(path).fileName();
  if (isLink(path)) return Error{name.toStdString() + " is a link; not written through it"};
  if (QFileInfo(path).isDir()) return Error{name.toStdString() + " is a folder"};

  // QSaveFile writes a temporary file, syncs it and renames it over its
  // target, but it follows a link at the target: its target here is a name
  // of our own making, and the final rename (which never follows a link)
  // is ours.
  const QString fresh = freshNameBeside(path);
  {
    QSaveFile out(fresh);
    if (!out.open(QIODevice::WriteOnly))
      return Error{"cannot write " + name.toStdString() + ": " + out.errorString().toStdString()};
    out.setPermissions(permissions);
    bool written = true;
    const PieceSink write = [&](std::string_view piece) {
      written = written && out.write(piece.data(), static_cast<qint64>(piece.size())) ==
                               static_cast<qint64>(piece.size());
      return written;
    };
    // Not committed, the temporary file goes with `out`.
    if (Status made = produce(write); !made) return made;
    if (!out.commit())
      return Error{"cannot write " + name.toStdString() + ": " + out.errorString().toStdString()};
  }
  if (beforeRename) {
    if (Status seen = beforeRename(fresh); !seen) {
      removeEntry(fresh);
      return seen;
    }
  }
  std::error_code ec;
  std::filesystem::rename(QFileInfo(fresh).filesystemFilePath(), QFileInfo(path).filesystemFilePath(), ec);
  if (ec) {
    removeEntry(fresh);
    return Error{"cannot write " + name.toStdString() + ": " + ec.message()};
  }
  return okStatus();
}

Status wipeDataFolder(const QString& dataDir, const QString& clipFolderName) {
  QDir dir(dataDir);
  if (!dir.exists()) return okStatus();
  QStringList left;
  const auto filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

  const QString clips = dir.filePath(clipFolderName);
  if (isLink(clips)) {
    if (!removeEntry(clips)) left << clipFolderName;
  } else if (QFileInfo(clips).isDir()) {
    for (const QFileInfo& f : QDir(clips).entryInfoList(filters)) {
      if (f.isDir() && !f.isSymLink()) continue;  // never made by the program
      if (!removeEntry(f.filePath())) left << clipFolderName + "/" + f.fileName();
    }
    // Stays when something not ours is left in it.
    dir.rmdir(clipFolderName);
  }

  for (const QFileInfo& f : dir.entryInfoList(filters)) {
    if (f.fileName() == clipFolderName || !couldBeStoreFileName(f.fileName())) continue;
    if (f.isDir() && !f.isSymLink()) continue;
    if (!removeEntry(f.filePath())) left << f.fileName();
  }
  if (!left.isEmpty()) return Error{"could not remove " + left.join(", ").toStdString()};
  return okStatus();
}

}  // namespace corvane
