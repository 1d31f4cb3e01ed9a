#pragma once
// Start at login as one flag in memory.
#include "platform/autostart.hpp"

namespace corvane {

class FakeAutostart : public Autostart {
 public:
  Result<bool> isEnabled() override { return enabled; }
  Status enable() override {
    enabled = true;
    return okStatus();
  }
  Status disable() override {
    enabled = false;
    return okStatus();
  }
  bool enabled = false;
};

}  // namespace corvane
