#pragma once
// The media players of the desktop, so other audio does not play over the
// user's voice while a recording runs. Only players that were playing are
// paused, and only those are resumed, each one only if it is still paused
// (a player the user started or stopped meanwhile is theirs again).
#include <string>
#include <vector>

#include "core/result.hpp"

namespace corvane {

class MediaPlayers {
 public:
  virtual ~MediaPlayers() = default;
  // UI thread. Pauses every player that is playing; the names of those it
  // paused. A player that does not answer within a moment is left alone. An
  // error when this desktop gives no way to reach its players.
  virtual Result<std::vector<std::string>> pausePlaying() = 0;
  // UI thread. Plays again each of `players` that is still paused; a player
  // gone meanwhile is skipped.
  virtual void resume(const std::vector<std::string>& players) = 0;
};

}  // namespace corvane
