#pragma once
// Other audio paused while the user speaks: the players a recording paused
// are written to "paused-players.json" in the data folder before anything
// else happens, and the file goes once they are resumed. A program that
// ended in the middle (a crash, a kill) resumes them at its next start, so
// no player stays paused for good because of us. UI thread.
#include <QString>
#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "platform/media_players.hpp"

namespace corvane {

class MediaPause {
 public:
  MediaPause(MediaPlayers* players, QString dataDir);
  // Pauses what plays (on top of what an unfinished pause holds); the names
  // paused by this call.
  Result<nlohmann::json> pause();
  // Resumes everything paused since the last resume; nothing to do is fine.
  void resume();
  // Start-up: resumes what a run that ended mid-recording left paused.
  void resumeLeftOver() { resume(); }

 private:
  std::vector<std::string> remembered() const;
  Status remember(const std::vector<std::string>& players) const;

  MediaPlayers* players_;
  QString file_;
};

}  // namespace corvane
