#pragma once
// Media players through MPRIS on the session bus: every bus name under
// org.mpris.MediaPlayer2. is a player; its org.mpris.MediaPlayer2.Player
// interface tells PlaybackStatus and takes Pause and Play. The same on X11
// and Wayland sessions. Each call waits at most kCallTimeoutMs, so a hung
// player cannot hold up the UI thread for long. While players are paused,
// their PlaybackStatus changes are watched: one the user plays (and maybe
// pauses again) meanwhile is theirs, and is not resumed.
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <map>
#include <set>

#include "platform/media_players.hpp"

namespace corvane {

class DBusMediaPlayers : public QObject, public MediaPlayers, protected QDBusContext {
  Q_OBJECT

 public:
  static constexpr int kCallTimeoutMs = 300;
  Result<std::vector<std::string>> pausePlaying() override;
  void resume(const std::vector<std::string>& players) override;

 private slots:
  void statusChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

 private:
  void stopWatching();

  std::map<QString, QString> watched_;  // unique bus name → the player's name
  std::set<std::string> takenBack_;     // players the user played meanwhile
};

}  // namespace corvane
