#pragma once
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>

namespace corvane {

// The notification-area icon and its menu: the way back to the main window,
// "Paste last transcription" (the main page pastes into the application in
// front), "Reload" while the pages are down, and the only way to end the
// process.
class Tray : public QObject {
  Q_OBJECT
 public:
  Tray(std::function<void()> reveal, std::function<void(const QString& page)> navigate,
       std::function<void()> pasteLast, std::function<void()> quit, QObject* parent = nullptr);
  // False when the desktop has no notification area yet; the icon is then
  // added when one appears (checked every kWatchIntervalMs). UI thread.
  bool create();
  static constexpr int kWatchIntervalMs = 1000;
  // Tells the user `notice` in a small window with a "Reload" button and
  // shows the menu's "Reload" entry; either runs `reload` once, then both
  // go away. UI thread.
  void offerReload(std::function<void()> reload, const QString& notice);
  static constexpr const char* kReloadNoticeTitle = "Corvane \u2014 windows stopped";

 private:
  void build();
  void runReload();
  std::unique_ptr<QTimer> watch_;
  std::function<void()> reveal_;
  std::function<void(const QString&)> navigate_;
  std::function<void()> pasteLast_;
  std::function<void()> quit_;
  std::function<void()> reload_;
  QPointer<QMessageBox> reloadNotice_;
  QAction* reloadEntry_ = nullptr;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace corvane
