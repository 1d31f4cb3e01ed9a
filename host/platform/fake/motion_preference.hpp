#pragma once
// The desktop's reduced-motion wish as the test sets it, with a count of reads.
#include "platform/motion_preference.hpp"

namespace corvane {

class FakeMotionPreference : public MotionPreference {
 public:
  bool reducedMotion() override {
    ++reads;
    return reduced;
  }
  bool reduced = false;
  int reads = 0;
};

}  // namespace corvane
