#pragma once
// The application in front, from the window manager's hints.
#include <string>

#include "platform/foreground_probe.hpp"

namespace corvane {

class X11ForegroundProbe : public ForegroundProbe {
 public:
  explicit X11ForegroundProbe(std::string display) : display_(std::move(display)) {}
  ActiveApp probe() override;

 private:
  std::string display_;
};

// Lower-cased base name of a process's image ("unknown" when it cannot be
// read). Exposed for tests.
std::string executableNameOfPid(long pid);

}  // namespace corvane
