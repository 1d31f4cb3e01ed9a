#include "core/renderer_restarts.hpp"

namespace corvane {

RestartDecision RendererRestarts::ended(std::int64_t rendererPid, std::int64_t nowMs) {
  if (down_) return RestartDecision::StayDown;
  // Another page of a process already counted: the same decision, Reload.
  if (rendererPid != 0 && rendererPid == countedPid_) return RestartDecision::Reload;
  const bool unknownSide = rendererPid == 0 || countedPid_ == 0;
  if (quickEnds_ > 0 && unknownSide && nowMs - lastEndMs_ < kSameEndMs) {
    if (countedPid_ == 0) countedPid_ = rendererPid;
    return RestartDecision::Reload;
  }
  quickEnds_ = quickEnds_ > 0 && nowMs - lastEndMs_ < kRestartWindowMs ? quickEnds_ + 1 : 1;
  lastEndMs_ = nowMs;
  countedPid_ = rendererPid;
  if (quickEnds_ <= kMaxQuickRestarts) return RestartDecision::Reload;
  down_ = true;
  return RestartDecision::GiveUpAndTell;
}

void RendererRestarts::reset() { *this = RendererRestarts{}; }

}  // namespace corvane
