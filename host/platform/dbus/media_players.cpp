#include "platform/dbus/media_players.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>

namespace corvane {
namespace {

constexpr const char* kPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

// "Playing", "Paused", "Stopped"; "" when the player does not answer.
QString playbackStatus(QDBusConnection& bus, const QString& name) {
  QDBusMessage get = QDBusMessage::createMethodCall(name, kPath, "org.freedesktop.DBus.Properties", "Get");
  get << QString(kPlayer) << QString("PlaybackStatus");
  const QDBusMessage reply = bus.call(get, QDBus::Block, DBusMediaPlayers::kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().at(0).value<QDBusVariant>().variant().toString();
}

bool callPlayer(QDBusConnection& bus, const QString& name, const char* method) {
  const QDBusMessage call = QDBusMessage::createMethodCall(name, kPath, kPlayer, method);
  return bus.call(call, QDBus::Block, DBusMediaPlayers::kCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

}  // namespace

Result<std::vector<std::string>> DBusMediaPlayers::pausePlaying() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return Error{"No session bus to reach the media players"};
  const QStringList names = bus.interface()->registeredServiceNames().value();
  std::vector<std::string> paused;
  for (const QString& name : names) {
    if (!name.startsWith(kPrefix)) continue;
    if (playbackStatus(bus, name) != "Playing") continue;
    if (callPlayer(bus, name, "Pause")) paused.push_back(name.toStdString());
  }
  return paused;
}

void DBusMediaPlayers::resume(const std::vector<std::string>& players) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  for (const std::string& player : players) {
    const QString name = QString::fromStdString(player);
    if (!name.startsWith(kPrefix)) continue;  // only what a pause recorded
    if (playbackStatus(bus, name) == "Paused") callPlayer(bus, name, "Play");
  }
}

}  // namespace corvane
