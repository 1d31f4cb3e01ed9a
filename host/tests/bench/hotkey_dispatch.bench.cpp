// Cost of the dispatcher on the path of every keystroke of the desktop.
#include "core/hotkey_dispatch.hpp"

#include <benchmark/benchmark.h>

namespace corvane {
namespace {

class NoActions : public HotkeyActions {
 public:
  bool appReady() override { return true; }
  void raisePill() override {}
  void emitToMain(const char* event) override { benchmark::DoNotOptimize(event); }
  bool overlayVisible() override { return false; }
  void hideOverlayAndFocusMain() override {}
};

void BM_UnboundKey(benchmark::State& state) {
  NoActions actions;
  HotkeyDispatcher dispatcher(actions);
  const RawKeyEvent event{65, 38, true, {}};
  for (auto _ : state) benchmark::DoNotOptimize(dispatcher.onKeyEvent(event));
}
BENCHMARK(BM_UnboundKey);

// A press and its release per iteration: both emit through the actions.
void BM_BoundKeyPressRelease(benchmark::State& state) {
  NoActions actions;
  HotkeyDispatcher dispatcher(actions);
  const RawKeyEvent press{119, 74, true, {}}, release{119, 74, false, {}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(dispatcher.onKeyEvent(press));
    benchmark::DoNotOptimize(dispatcher.onKeyEvent(release));
  }
}
BENCHMARK(BM_BoundKeyPressRelease);

// Held key: auto-repeat downs after the start.
void BM_BoundKeyAutoRepeat(benchmark::State& state) {
  NoActions actions;
  HotkeyDispatcher dispatcher(actions);
  const RawKeyEvent press{121, 76, true, {}};
  dispatcher.onKeyEvent(press);
  for (auto _ : state) benchmark::DoNotOptimize(dispatcher.onKeyEvent(press));
}
BENCHMARK(BM_BoundKeyAutoRepeat);

}  // namespace
}  // namespace corvane
