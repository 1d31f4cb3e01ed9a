#pragma once
#include "core/result.hpp"

namespace corvane {

// Start at login, registered without extra arguments so a login start looks
// like a normal start.
class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual Result<bool> isEnabled() = 0;
  virtual Status enable() = 0;
  virtual Status disable() = 0;
};

}  // namespace corvane
