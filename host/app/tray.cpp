#include "app/tray.hpp"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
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
  reloadEntry_ = menu_->addAction("Reload", this, [this] { runReload(); });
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
}

void Tray::offerReload(std::function<void()> reload, const QString& notice) {
  reload_ = std::move(reload);
  if (reloadEntry_) reloadEntry_->setVisible(true);
  // Told once, in a window of its own: the pages that would show a toast
  // are the ones that stopped. Its "Reload" button is the menu entry's twin.
  auto* box = new QMessageBox(QMessageBox::Warning, kReloadNoticeTitle, notice);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  QPushButton* reloadButton = box->addButton("Reload", QMessageBox::AcceptRole);
  box->addButton(QMessageBox::Close);
  connect(reloadButton, &QPushButton::clicked, this, [this] { runReload(); });
  if (reloadNotice_) reloadNotice_->close();
  reloadNotice_ = box;
  box->show();
}

void Tray::runReload() {
  if (reloadEntry_) reloadEntry_->setVisible(false);
  if (reloadNotice_) reloadNotice_->close();
  if (auto reload = std::exchange(reload_, nullptr)) reload();
}

}  // namespace corvane
