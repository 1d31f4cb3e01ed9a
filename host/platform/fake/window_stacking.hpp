#pragma once
// Records input regions and stacking requests; any thread may call it, the
// test reads the records under `mu`.
#include <mutex>
#include <vector>

#include "platform/window_stacking.hpp"

namespace corvane {

class FakeWindowStacking : public WindowStacking {
 public:
  void setInputRegion(uintptr_t window, std::optional<IntRect> region) override;
  void keepAbove(uintptr_t window) override;
  void skipTaskbar(uintptr_t window) override;
  std::mutex mu;
  std::vector<std::pair<uintptr_t, std::optional<IntRect>>> regions;
  int raises = 0;
  int skips = 0;
};

}  // namespace corvane
