#pragma once
// When to load the pages again after their renderer ended. The pages share
// one renderer process, so one end reaches every page: it is counted once,
// by process, whichever pages report it. More than kMaxQuickRestarts ends
// in a row, each within kRestartWindowMs of the one before, are a crash
// loop: every page is left down until the user asks for them again
// (reset()), and the report that crossed the limit is the one that tells
// the user, so they are told once. UI thread.
#include <cstdint>

namespace corvane {

inline constexpr std::int64_t kRestartWindowMs = 10000;
inline constexpr int kMaxQuickRestarts = 3;
// A report whose process is unknown (a page that ended before the engine told
// its process id), or that follows a counted end of an unknown process, this
// soon after it is another page's report of that same end: the pages learn
// of one end within milliseconds of each other.
inline constexpr std::int64_t kSameEndMs = 1000;

enum class RestartDecision {
  Reload,         // load the page again
  GiveUpAndTell,  // leave it down; tell the user and offer to reload
  StayDown,       // leave it down; the user has been told
};

class RendererRestarts {
 public:
  // A page's renderer ended at `nowMs`; `rendererPid` is the process it ran
  // in (0 when unknown: then a report within kSameEndMs of the counted end
  // joins it, and any later one counts as an end of its own).
  [[nodiscard]] RestartDecision ended(std::int64_t rendererPid, std::int64_t nowMs);
  // The user asked for the pages again: the count starts afresh.
  void reset();

 private:
  std::int64_t countedPid_ = 0;  // the process whose end was counted last
  std::int64_t lastEndMs_ = 0;
  int quickEnds_ = 0;
  bool down_ = false;
};

}  // namespace corvane
