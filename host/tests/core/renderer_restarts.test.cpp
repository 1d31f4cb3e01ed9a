#include "core/renderer_restarts.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace corvane;
using enum RestartDecision;

namespace {
struct End {
  std::int64_t pid;
  std::int64_t atMs;
};
std::vector<RestartDecision> run(RendererRestarts& r, const std::vector<End>& ends) {
  std::vector<RestartDecision> out;
  for (const auto& e : ends) out.push_back(r.ended(e.pid, e.atMs));
  return out;
}
}  // namespace

// The three pages report each end of their shared renderer: one count.
TEST(RendererRestarts, OneProcessEndCountsOnceForEveryPage) {
  RendererRestarts r;
  const std::vector<End> ends = {{10, 0},    {10, 1},    {10, 2},    {11, 2000}, {11, 2001},
                                 {11, 2002}, {12, 4000}, {12, 4001}, {12, 4002}};
  EXPECT_EQ(run(r, ends), std::vector<RestartDecision>(9, Reload));
}

TEST(RendererRestarts, ACrashLoopLeavesEveryPageDownAndTellsOnce) {
  RendererRestarts r;
  EXPECT_EQ(run(r, {{10, 0}, {11, 3000}, {12, 6000}, {13, 9000}, {13, 9001}, {13, 9002}, {14, 60000}}),
            (std::vector<RestartDecision>{Reload, Reload, Reload, GiveUpAndTell, StayDown, StayDown, StayDown}));
  // The user's "Reload": counting starts afresh.
  r.reset();
  EXPECT_EQ(run(r, {{20, 70000}, {20, 70001}}), (std::vector<RestartDecision>{Reload, Reload}));
}

TEST(RendererRestarts, EndsFarApartNeverStopTheReloading) {
  RendererRestarts r;
  std::vector<End> ends;
  for (int i = 0; i < 10; ++i) ends.push_back({100 + i, i * (kRestartWindowMs + 1)});
  EXPECT_EQ(run(r, ends), std::vector<RestartDecision>(10, Reload));
}

// Without a process id each report counts: a loop still stops.
TEST(RendererRestarts, UnknownProcessCountsEachReport) {
  RendererRestarts r;
  EXPECT_EQ(run(r, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}),
            (std::vector<RestartDecision>{Reload, Reload, Reload, GiveUpAndTell, StayDown}));
}
