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
  EXPECT_EQ(
      run(r, {{10, 0}, {11, 3000}, {12, 6000}, {13, 9000}, {13, 9001}, {13, 9002}, {14, 60000}}),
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

// A page that ended before its process id was known reports the same end as
// the pages around it, whichever reports first: one count per crash.
TEST(RendererRestarts, AnUnknownProcessBesideAKnownOneIsTheSameEnd) {
  RendererRestarts r;
  const std::vector<End> ends = {{10, 0},    {10, 1},    {0, 2},    {0, 3000}, {11, 3001},
                                 {11, 3002}, {12, 6000}, {0, 6001}, {12, 6002}};
  EXPECT_EQ(run(r, ends), std::vector<RestartDecision>(9, Reload));
}

// Without any process id a loop still stops; two known processes at the same
// moment are two ends.
TEST(RendererRestarts, UnknownProcessesAndDistinctOnesStillCount) {
  RendererRestarts r;
  EXPECT_EQ(run(r, {{0, 0}, {0, 1}, {0, 2000}, {0, 4000}, {0, 6000}, {0, 6001}}),
            (std::vector<RestartDecision>{Reload, Reload, Reload, Reload, GiveUpAndTell, StayDown}));
  RendererRestarts distinct;
  EXPECT_EQ(run(distinct, {{1, 0}, {2, 1}, {3, 2}, {4, 3}}),
            (std::vector<RestartDecision>{Reload, Reload, Reload, GiveUpAndTell}));
}
