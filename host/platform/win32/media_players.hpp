#pragma once
// Windows has its media sessions (the system media transport controls), not
// reached from here yet: pausing other audio says it is not supported.
#include "platform/media_players.hpp"

namespace corvane {

class Win32MediaPlayers : public MediaPlayers {
 public:
  Result<std::vector<std::string>> pausePlaying() override {
    return Error{"Pausing other audio is not supported on Windows yet"};
  }
  void resume(const std::vector<std::string>&) override {}
};

}  // namespace corvane
