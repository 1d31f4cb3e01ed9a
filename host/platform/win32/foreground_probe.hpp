#pragma once
// The application in front: the foreground window's process image name and
// the window's title.
#include <windows.h>

#include "platform/foreground_probe.hpp"

namespace corvane {

class Win32ForegroundProbe : public ForegroundProbe {
 public:
  ActiveApp probe() override { return probeWindow(GetForegroundWindow()); }
  // The same for any window; a null or destroyed one gives "unknown" / "".
  static ActiveApp probeWindow(HWND window);
};

}  // namespace corvane
