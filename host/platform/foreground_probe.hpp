#pragma once
#include <string>

namespace corvane {

struct ActiveApp {
  std::string exe = "unknown";  // lower-cased base name of the process image
  std::string title;            // at most 255 UTF-16 units, UTF-8 encoded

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
