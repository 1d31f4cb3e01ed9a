#include "app/tray.hpp"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <utility>

namespace corvane {

Tray::Tray(std::function<void()> reveal, std::function<void(const QString&)> navigate,
           std::function<void()> pasteLast, std::function<void()> quit, QObject* parent)
    : QObject(parent),
      reveal_(std::move(reveal)),
      navigate_(std::move(navigate)),
      pasteLast_(std::move(pasteLast)),
      quit_(std::move(quit)) {}

bool Tray::create() {
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    build();
    return true;
  }
  // Started at login, the program may be up before the panel: add the icon
  // when a notification area appears.
  watch_ = std::make_unique<QTimer>();
  watch_->setInterval(kWatchIntervalMs);
  connect(watch_.get(), &QTimer::timeout, this, [this] {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    watch_->stop();
    build();
  });
  watch_->start();
  return false;
}

void Tray::build() {
  menu_ = std::make_unique<QMenu>();
  menu_->addAction("Open Corvane", this, [this] { reveal_(); });
  menu_->addSeparator();
  const std::pair<const char*, const char*> pages[] = {
      {"Dashboard", "dashboard"},   {"Chat History", "history"},  {"Transcripts", "transcripts"},
      {"Transforms", "transforms"}, {"Dictionary", "dictionary"}, {"Models & Providers", "models"},
      {"Analytics", "analytics"},   {"Settings", "settings"}};
  for (const auto& [text, page] : pages) {
    const QString id = page;
    // "&" would become a mnemonic; the menu has no keyboard accelerators.
    menu_->addAction(QString(text).replace("&", "&&"), this, [this, id] { navigate_(id); });
  }
  menu_->addSeparator();
  menu_->addAction("Paste last transcription", this, [this] { pasteLast_(); });
  reloadEntry_ = menu_->addAction("Reload", this, [this] {
    reloadEntry_->setVisible(false);
    if (auto reload = std::exchange(reload_, nullptr)) reload();
  });
  reloadEntry_->setVisible(static_cast<bool>(reload_));
  menu_->addAction("Quit", this, [this] { quit_(); });

  // The icon next to the working directory wins; else the program's own.
  QPixmap image("icons/32x32.png");
  const QIcon icon = image.isNull() ? QApplication::windowIcon() : QIcon(image);
  icon_ = std::make_unique<QSystemTrayIcon>(icon);
  icon_->setToolTip(QString::fromUtf8("Corvane \u2014 F8/F9 active"));
  icon_->setContextMenu(menu_.get());
  connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick)
      reveal_();
    else if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::MiddleClick)
      menu_->popup(QCursor::pos());
  });
  icon_->show();
  showReloadNotice();
}

void Tray::offerReload(std::function<void()> reload, const QString& notice) {
  reload_ = std::move(reload);
  reloadNotice_ = notice;
  if (reloadEntry_) reloadEntry_->setVisible(true);
  showReloadNotice();
}

void Tray::showReloadNotice() {
  if (!icon_ || reloadNotice_.isEmpty()) return;
  icon_->showMessage(QStringLiteral("Corvane"), std::exchange(reloadNotice_, QString()),
                     QSystemTrayIcon::Warning);
}

}  // namespace corvane
