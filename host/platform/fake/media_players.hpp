#pragma once
// Media players the test sets up: `playing` are paused by pausePlaying();
// every resume is recorded.
#include "platform/media_players.hpp"

namespace corvane {

class FakeMediaPlayers : public MediaPlayers {
 public:
  Result<std::vector<std::string>> pausePlaying() override {
    if (unavailable) return Error{"No session bus to reach the media players"};
    std::vector<std::string> paused = playing;
    playing.clear();
    return paused;
  }
  void resume(const std::vector<std::string>& players) override { resumed.push_back(players); }
  std::vector<std::string> playing;
  std::vector<std::vector<std::string>> resumed;
  bool unavailable = false;
};

}  // namespace corvane
