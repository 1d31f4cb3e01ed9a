#include "platform/fake/window_stacking.hpp"

namespace corvane {

void FakeWindowStacking::setInputRegion(uintptr_t window, std::optional<IntRect> region) {
  std::lock_guard lock(mu);
  regions.emplace_back(window, region);
}

void FakeWindowStacking::keepAbove(uintptr_t) {
  std::lock_guard lock(mu);
  ++raises;
}

void FakeWindowStacking::skipTaskbar(uintptr_t) {
  std::lock_guard lock(mu);
  ++skips;
}

}  // namespace corvane
