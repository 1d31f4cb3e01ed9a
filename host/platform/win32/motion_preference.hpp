#pragma once
#include "platform/motion_preference.hpp"

namespace corvane {

// The engine reads "Show animations in Windows" (SPI_GETCLIENTAREAANIMATION)
// itself; the host adds nothing.
class Win32MotionPreference : public MotionPreference {
 public:
  bool reducedMotion() override { return false; }
};

}  // namespace corvane
