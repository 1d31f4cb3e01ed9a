#include "platform/dbus/media_players.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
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
    // Watched from before the pause: the signals name the player's unique
    // bus name, and its own "Paused" that follows is ours.
    const QDBusReply<QString> owner = bus.interface()->serviceOwner(name);
    if (owner.isValid() && !watched_.contains(owner.value())) {
      watched_[owner.value()] = name;
      bus.connect(owner.value(), kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", this,
                  SLOT(statusChanged(QString, QVariantMap, QStringList)));
    }
    if (callPlayer(bus, name, "Pause")) paused.push_back(name.toStdString());
  }
  return paused;
}

void DBusMediaPlayers::statusChanged(const QString& interface, const QVariantMap& changed,
                                     const QStringList&) {
  if (interface != kPlayer || changed.value("PlaybackStatus").toString() != "Playing") return;
  const auto it = watched_.find(message().service());
  if (it != watched_.end()) takenBack_.insert(it->second.toStdString());
}

void DBusMediaPlayers::stopWatching() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  for (const auto& [owner, name] : watched_)
    bus.disconnect(owner, kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", this,
                   SLOT(statusChanged(QString, QVariantMap, QStringList)));
  watched_.clear();
  takenBack_.clear();
}

void DBusMediaPlayers::resume(const std::vector<std::string>& players) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    for (const std::string& player : players) {
      const QString name = QString::fromStdString(player);
      if (!name.startsWith(kPrefix)) continue;  // only what a pause recorded
      if (takenBack_.contains(player)) continue;
      if (playbackStatus(bus, name) == "Paused") callPlayer(bus, name, "Play");
    }
  }
  stopWatching();
}

}  // namespace corvane
