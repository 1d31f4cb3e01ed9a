#pragma once
#include <string>

namespace corvane {

struct ActiveApp {
  std::string exe = "unknown";  // lower-cased base name of the process image
  std::string title;            // at most 255 UTF-16 units, UTF-8 encoded
  // The window's class as the desktop names it (X11 WM_CLASS class part,
  // "XTerm"; a Wayland app_id); "" when it has none. Paste rules match it.
  std::string windowClass;

  bool operator==(const ActiveApp&) const = default;
};

class ForegroundProbe {
 public:
  virtual ~ForegroundProbe() = default;
  // UI thread. Never fails: what cannot be determined is "unknown" / "".
  // Nothing is cached between calls.
  virtual ActiveApp probe() = 0;
};

}  // namespace corvane
