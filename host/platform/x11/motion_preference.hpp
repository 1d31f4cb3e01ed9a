#pragma once
#include <string>

#include "platform/motion_preference.hpp"

namespace corvane {

// Asks the owner of _XSETTINGS_S<default screen> for its settings property.
class XSettingsMotionPreference : public MotionPreference {
 public:
  explicit XSettingsMotionPreference(std::string display) : display_(std::move(display)) {}
  bool reducedMotion() override;

 private:
  std::string display_;
};

}  // namespace corvane
