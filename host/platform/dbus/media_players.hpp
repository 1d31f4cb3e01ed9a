#pragma once
// Media players through MPRIS on the session bus: every bus name under
// org.mpris.MediaPlayer2. is a player; its org.mpris.MediaPlayer2.Player
// interface tells PlaybackStatus and takes Pause and Play. The same on X11
// and Wayland sessions. Each call waits at most kCallTimeoutMs, so a hung
// player cannot hold up the UI thread for long.
#include "platform/media_players.hpp"

namespace corvane {

class DBusMediaPlayers : public MediaPlayers {
 public:
  static constexpr int kCallTimeoutMs = 300;
  Result<std::vector<std::string>> pausePlaying() override;
  void resume(const std::vector<std::string>& players) override;
};

}  // namespace corvane
