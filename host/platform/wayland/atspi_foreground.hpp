#pragma once
// The application in front on GNOME (Wayland), from the accessibility bus:
// GNOME Shell tells no client which window is active, but applications
// report their own window activations and focus changes to AT-SPI2. The
// bus's address comes from org.a11y.Bus GetAddress on the session bus;
// there the probe registers for "window:activate" and
// "object:state-changed:focused" with the registry and listens for those
// events. The sender of the latest one is the application in front: its
// process id (the bus daemon knows it) names it, and a window activation's
// title is kept.
//
// UI thread: made there, the events arrive through its event loop, and
// probe() reads the last one. An application that does not speak AT-SPI2
// is not seen (the answer stays that of the last one that did, or
// "unknown").
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <mutex>
#include <optional>

#include "platform/foreground_probe.hpp"
#include "platform/wayland/foreground_probe.hpp"

namespace corvane {

class AtspiForegroundProbe : public QObject, public ForegroundProbe {
  Q_OBJECT
 public:
  // UI thread. Asks the session bus for the accessibility bus and connects.
  explicit AtspiForegroundProbe(QDBusConnection sessionBus, QObject* parent = nullptr);
  ~AtspiForegroundProbe() override;

  bool available() const { return connected_; }
  ActiveApp probe() override;

 private slots:
  void onWindowActivate(const QDBusMessage& message);
  void onStateChanged(const QDBusMessage& message);

 private:
  void take(const QString& sender, const std::optional<QString>& title);

  QString connectionName_;
  bool connected_ = false;
  std::mutex mu_;
  std::optional<FocusedWindow> active_;
  QString activeSender_;
};

}  // namespace corvane
