#pragma once
// One instance per user. The first start holds a lock file and listens on a
// local socket; a later start tells it to reveal its main window and ends.
#include <QLocalServer>
#include <QLockFile>
#include <functional>
#include <memory>

namespace corvane {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(const QString& identifier, QObject* parent = nullptr);
  // True when this process is the one that runs; otherwise the running one
  // has been asked to reveal itself (or could not be reached).
  bool acquire();
  std::function<void()> onReveal;
  // After acquire() returned false: the running instance never answered.
  bool unreachable() const { return unreachable_; }

 private:
  QString name_;
  QString socketPath_;
  bool unreachable_ = false;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};

}  // namespace corvane
