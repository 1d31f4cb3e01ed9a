#pragma once
#include <string>

#include "platform/autostart.hpp"

namespace corvane {

// Start at login through an XDG autostart entry in
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart).
class XdgAutostart : public Autostart {
 public:
  explicit XdgAutostart(std::string executable) : executable_(std::move(executable)) {}
  Result<bool> isEnabled() override;
  Status enable() override;
  Status disable() override;

  static std::string entryPath();

 private:
  std::string executable_;
};

}  // namespace corvane
