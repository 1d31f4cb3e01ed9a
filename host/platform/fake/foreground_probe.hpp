#pragma once
// Reports whatever application the test puts in front.
#include "platform/foreground_probe.hpp"

namespace corvane {

class FakeForegroundProbe : public ForegroundProbe {
 public:
  ActiveApp probe() override { return app; }
  ActiveApp app;
};

}  // namespace corvane
