#include "platform/wayland/atspi_foreground.hpp"

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <atomic>
#include <iostream>

namespace corvane {
namespace {

constexpr int kCallTimeoutMs = 2000;

QString uniqueConnectionName() {
  static std::atomic<int> counter{0};
  return QStringLiteral("corvane-atspi-%1").arg(++counter);
}

}  // namespace

AtspiForegroundProbe::AtspiForegroundProbe(QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), connectionName_(uniqueConnectionName()) {
  const QDBusMessage reply = sessionBus.call(
      QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                     QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
      QDBus::Block, kCallTimeoutMs);
  const QString address = reply.arguments().value(0).toString();
  if (reply.type() != QDBusMessage::ReplyMessage || address.isEmpty()) return;
  QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName_);
  if (!bus.isConnected()) {
    std::cerr << "Corvane: cannot reach the accessibility bus: " << bus.lastError().message().toStdString()
              << "\n";
    return;
  }
  // Applications send events only while someone has registered for them.
  for (const char* event : {"window:activate", "object:state-changed:focused"}) {
    QDBusMessage registration = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
    registration << QString::fromLatin1(event);
    bus.call(registration, QDBus::NoBlock);
  }
  connected_ = bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Window"),
                           QStringLiteral("Activate"), this, SLOT(onWindowActivate(QDBusMessage))) &&
               bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                           QStringLiteral("StateChanged"), this, SLOT(onStateChanged(QDBusMessage)));
}

AtspiForegroundProbe::~AtspiForegroundProbe() { QDBusConnection::disconnectFromBus(connectionName_); }

// Events: (s detail, i detail1, i detail2, v any_data, properties). A
// window activation carries the window's title in any_data.
void AtspiForegroundProbe::onWindowActivate(const QDBusMessage& message) {
  const QVariant data = message.arguments().value(3);
  const QString title =
      data.canConvert<QDBusVariant>() ? data.value<QDBusVariant>().variant().toString() : data.toString();
  take(message.service(), title);
}

void AtspiForegroundProbe::onStateChanged(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  if (args.value(0).toString() != QLatin1String("focused") || args.value(1).toInt() != 1) return;
  take(message.service(), std::nullopt);
}

void AtspiForegroundProbe::take(const QString& sender, const std::optional<QString>& title) {
  if (sender.isEmpty()) return;
  QDBusConnection bus(connectionName_);
  {
    std::lock_guard lock(mu_);
    // Focus moving inside the window in front changes nothing.
    if (!title && sender == activeSender_ && active_) return;
  }
  const QDBusReply<uint> pid = bus.interface()->servicePid(sender);
  FocusedWindow window{pid.isValid() ? static_cast<long>(pid.value()) : 0, "", ""};
  std::lock_guard lock(mu_);
  if (title) window.title = title->toStdString();
  active_ = window;
  activeSender_ = sender;
}

ActiveApp AtspiForegroundProbe::probe() {
  std::lock_guard lock(mu_);
  if (!active_) return {};
  return activeAppOf(*active_);
}

}  // namespace corvane
