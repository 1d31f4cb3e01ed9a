// The RECORD hook and its grabs against a real X server (Xvfb): every XTEST
// key reaches the sink in order, and a grabbed binding never reaches the
// focused window while everything else does.
#include "platform/x11/key_hook.hpp"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "platform/x11/display.hpp"
#include "x11_test_window.hpp"

namespace corvane {
namespace {

using namespace corvane::testing;

class RecordingSink : public KeyEventSink {
 public:
  void onKeyEvent(const RawKeyEvent& event) override {
    std::lock_guard lock(mu);
    events.push_back(event);
  }
  std::vector<RawKeyEvent> take() {
    std::lock_guard lock(mu);
    return std::exchange(events, {});
  }
  bool saw(uint32_t vk, bool down) {
    std::lock_guard lock(mu);
    for (const auto& e : events)
      if (e.vk == vk && e.down == down) return true;
    return false;
  }
  std::mutex mu;
  std::vector<RawKeyEvent> events;
};

constexpr uint32_t F8 = 119, F10 = 121, F11 = 122, kVkZ = 90;

class KeyHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = openDisplay("");
    if (!display_) GTEST_SKIP() << "no X display (run under Xvfb)";
    int ev = 0, err = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d(), &ev, &err, &major, &minor)) GTEST_SKIP() << "no XTEST";
    window_.emplace(d());
    thread_ = std::thread([this] { hook_.run(sink_); });
    // The hook is live once a probe key comes through.
    ASSERT_TRUE(waitFor([&] {
      tap(d(), XK_z);
      return waitFor([&] { return sink_.saw(kVkZ, false); }, std::chrono::milliseconds(50));
    }));
    sink_.take();
    window_->drain();
  }
  void TearDown() override {
    if (thread_.joinable()) {
      hook_.stop();
      thread_.join();
    }
    window_.reset();
  }
  Display* d() { return display_.get(); }

  // Whether a tap of the key (with the given modifier keys held) still
  // reaches the focused window. A marker key sent after it must reach both
  // the hook and the window before the answer counts; a lost marker fails
  // the test, since nothing can then be said. Grab changes land
  // asynchronously on the hook thread, so tests poll this.
  bool reachesWindow(KeySym sym, std::initializer_list<KeySym> held = {}) {
    for (KeySym m : held) fakeKey(d(), m, true);
    tap(d(), sym);
    for (KeySym m : held) fakeKey(d(), m, false);
    tap(d(), XK_z);
    std::vector<SeenKey> seen;
    const bool marked = waitFor([&] {
      for (const auto& k : window_->drain()) seen.push_back(k);
      return pressesOf(seen, XK_z) > 0 && countRecorded(kVkZ, false) > 0;
    });
    sink_.take();
    if (!marked) {
      ADD_FAILURE() << "the marker key was lost: cannot tell whether keysym " << sym << " reached the window";
      return false;
    }
    return pressesOf(seen, sym) > 0;
  }
  size_t countRecorded(uint32_t vk, bool down) {
    std::lock_guard lock(sink_.mu);
    size_t n = 0;
    for (const auto& e : sink_.events) n += e.vk == vk && e.down == down;
    return n;
  }

  // Waits until the hook has recorded the release of `vk`: everything sent
  // before it has been delivered by then.
  void settle(uint32_t vk) {
    ASSERT_TRUE(waitFor([&] { return sink_.saw(vk, false); }));
  }

  unsigned pressesOf(const std::vector<SeenKey>& seen, KeySym sym) {
    unsigned n = 0;
    for (const auto& k : seen) n += k.type == KeyPress && k.keycode == keycodeOf(d(), sym);
    return n;
  }

  DisplayHandle display_;
  std::optional<TestWindow> window_;
  X11KeyHook hook_{""};
  RecordingSink sink_;
  std::thread thread_;
};

TEST_F(KeyHookTest, HeldKeyGivesRepeatedDownsThenOneUp) {
  // The server's own auto-repeat, as when a user holds the key.
  XKeyboardState before{};
  XGetKeyboardControl(d(), &before);
  XAutoRepeatOn(d());
  fakeKey(d(), XK_F8, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  fakeKey(d(), XK_F8, false);
  if (before.global_auto_repeat == AutoRepeatModeOff) XAutoRepeatOff(d());
  settle(F8);
  const auto events = sink_.take();
  ASSERT_GE(events.size(), 3u) << "expected auto-repeated downs";
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_TRUE(events[i].down) << i;
    EXPECT_EQ(events[i].vk, F8) << i;
  }
  EXPECT_FALSE(events.back().down);
  EXPECT_EQ(events.back().vk, F8);
  EXPECT_EQ(events.back().scanCode, keycodeOf(d(), XK_F8));
}

TEST_F(KeyHookTest, ModifierStateIsTheStateBeforeEachEvent) {
  fakeKey(d(), XK_Control_L, true);
  fakeKey(d(), XK_Shift_R, true);
  tap(d(), XK_k);
  fakeKey(d(), XK_Shift_R, false);
  fakeKey(d(), XK_Control_L, false);
  settle(162);
  const auto events = sink_.take();
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].vk, 162u);
  EXPECT_EQ(events[0].live, Modifiers{});
  EXPECT_EQ(events[1].vk, 161u);
  EXPECT_EQ(events[1].live, (Modifiers{.ctrl = true}));
  EXPECT_EQ(events[2].vk, 75u);
  EXPECT_EQ(events[2].live, (Modifiers{.ctrl = true, .shift = true}));
  EXPECT_EQ(events[5].live, (Modifiers{.ctrl = true}));
}

TEST_F(KeyHookTest, GrabbedBindingNeverReachesTheWindow) {
  hook_.setSwallowed({HotkeyBinding{F10}});
  ASSERT_TRUE(waitFor([&] { return !reachesWindow(XK_F10); }));
  tap(d(), XK_Caps_Lock);  // Caps Lock on: the Lock variant is grabbed too
  EXPECT_FALSE(reachesWindow(XK_F10));
  tap(d(), XK_Caps_Lock);

  tap(d(), XK_F10);
  tap(d(), XK_F8);
  settle(F8);
  const auto seen = window_->drain();
  EXPECT_EQ(pressesOf(seen, XK_F10), 0u);
  EXPECT_EQ(pressesOf(seen, XK_F8), 1u);
  EXPECT_TRUE(sink_.saw(F10, true)) << "the hook still observes the swallowed key";
  EXPECT_TRUE(sink_.saw(F10, false));
  EXPECT_TRUE(reachesWindow(XK_F10, {XK_Control_L}));  // other modifiers: not the binding
}

// A held hotkey auto-repeats; none of its repeated presses may reach the
// window either, while the hook still reports them.
TEST_F(KeyHookTest, HeldGrabbedKeysNeverReachTheWindowWhileRepeating) {
  hook_.setSwallowed({HotkeyBinding{F8}, HotkeyBinding{F10}});
  ASSERT_TRUE(waitFor([&] { return !reachesWindow(XK_F8) && !reachesWindow(XK_F10); }));
  XKeyboardState before{};
  XGetKeyboardControl(d(), &before);
  XAutoRepeatOn(d());
  for (KeySym sym : {XK_F8, XK_F10}) {
    fakeKey(d(), sym, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    fakeKey(d(), sym, false);
  }
  if (before.global_auto_repeat == AutoRepeatModeOff) XAutoRepeatOff(d());
  settle(F10);
  size_t downs = 0;
  for (const auto& e : sink_.take()) downs += e.down && (e.vk == F8 || e.vk == F10);
  EXPECT_GE(downs, 6u) << "the keys auto-repeated at the hook";
  const auto seen = window_->drain();
  EXPECT_EQ(pressesOf(seen, XK_F8), 0u);
  EXPECT_EQ(pressesOf(seen, XK_F10), 0u);
}

TEST_F(KeyHookTest, ChangingTheBindingMovesTheGrab) {
  hook_.setSwallowed({HotkeyBinding{F10}});
  ASSERT_TRUE(waitFor([&] { return !reachesWindow(XK_F10); }));
  hook_.setSwallowed({HotkeyBinding{.vk = F11, .shift = true}});
  ASSERT_TRUE(waitFor([&] { return !reachesWindow(XK_F11, {XK_Shift_L}); }));
  EXPECT_TRUE(reachesWindow(XK_F10));
  EXPECT_TRUE(reachesWindow(XK_F11));
  EXPECT_FALSE(reachesWindow(XK_F11, {XK_Shift_R}));

  hook_.setSwallowed({});
  ASSERT_TRUE(waitFor([&] { return reachesWindow(XK_F11, {XK_Shift_L}); }));
}

TEST_F(KeyHookTest, StopEndsRun) {
  const auto start = std::chrono::steady_clock::now();
  hook_.stop();
  // A hang guard, not a speed goal: the figure is recorded below.
  auto joined = std::async(std::launch::async, [&] { thread_.join(); });
  ASSERT_EQ(joined.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "run() did not return after stop()";
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  RecordProperty("stop_ms", static_cast<int>(ms.count()));
  thread_ = std::thread();
}

TEST_F(KeyHookTest, GrabsGoWithTheHook) {
  hook_.setSwallowed({HotkeyBinding{F10}});
  ASSERT_TRUE(waitFor([&] { return !reachesWindow(XK_F10); }));
  hook_.stop();
  thread_.join();
  tap(d(), XK_F10);
  EXPECT_TRUE(waitFor([&] { return pressesOf(window_->drain(), XK_F10) > 0; }))
      << "the binding still swallowed after stop()";
}

TEST(KeyHookWithoutDisplay, RunStillBlocksUntilStop) {
  X11KeyHook hook(":4711");
  RecordingSink sink;
  std::atomic<bool> returned = false;
  std::thread t([&] {
    hook.run(sink);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(returned);
  hook.stop();
  t.join();
  EXPECT_TRUE(returned);
}

}  // namespace
}  // namespace corvane
