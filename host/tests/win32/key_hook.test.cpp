// The low-level hook under a real window system: it sees keys typed into a
// window in front, feeds the dispatcher, and keeps swallowed bindings from
// that window.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>

#include "core/hotkey_dispatch.hpp"
#include "platform/win32/key_hook.hpp"
#include "tests/win32/test_window.hpp"

namespace corvane {
namespace {

using test::KeyMessage;
constexpr unsigned F8 = 119, F9 = 120, F10 = 121, F13 = 124;

// What the dispatcher asked of the app, in order; called on the hook thread.
class RecordingActions : public HotkeyActions {
 public:
  bool appReady() override { return true; }
  void raisePill() override { add("raisePill"); }
  void emitToMain(const char* event) override { add(event); }
  bool overlayVisible() override { return false; }
  void hideOverlayAndFocusMain() override { add("hide"); }

  std::vector<std::string> log() {
    std::lock_guard lock(mu_);
    return log_;
  }
  void clear() {
    std::lock_guard lock(mu_);
    log_.clear();
  }

 private:
  void add(std::string s) {
    std::lock_guard lock(mu_);
    log_.push_back(std::move(s));
  }
  std::mutex mu_;
  std::vector<std::string> log_;
};

// Feeds the real dispatcher and counts the events seen.
class DispatchSink : public KeyEventSink {
 public:
  explicit DispatchSink(HotkeyDispatcher& d) : dispatcher_(d) {}
  void onKeyEvent(const RawKeyEvent& event) override {
    dispatcher_.onKeyEvent(event);
    std::lock_guard lock(mu_);
    events_.push_back(event);
  }
  std::vector<RawKeyEvent> events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  void clear() {
    std::lock_guard lock(mu_);
    events_.clear();
  }

 private:
  HotkeyDispatcher& dispatcher_;
  std::mutex mu_;
  std::vector<RawKeyEvent> events_;
};

class Win32KeyHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    thread_ = std::thread([this] { hook_.run(sink_); });
    // The hook is in place once a key sent now is seen by it.
    ASSERT_TRUE(window_.pumpUntil(
        [this] {
          test::pressKeys({{F13, true}, {F13, false}});
          return !sink_.events().empty();
        },
        std::chrono::seconds(10)))
        << "the hook never saw a key";
    window_.pumpFor(std::chrono::milliseconds(100));
    sink_.clear();
    actions_.clear();
    window_.keys.clear();
  }
  void TearDown() override {
    hook_.stop();
    thread_.join();
  }

  // Sends the strokes and runs the window until the dispatcher's log holds
  // `expectedLog` entries and the window has `expectedKeys` messages; then a
  // little longer, so a late key would still show.
  void type(const std::vector<KeyMessage>& strokes, std::size_t expectedLog, std::size_t expectedKeys) {
    test::pressKeys(strokes);
    window_.pumpUntil(
        [&] { return actions_.log().size() >= expectedLog && window_.keys.size() >= expectedKeys; });
    window_.pumpFor(std::chrono::milliseconds(200));
  }

  RecordingActions actions_;
  HotkeyDispatcher dispatcher_{actions_};
  DispatchSink sink_{dispatcher_};
  Win32KeyHook hook_;
  test::TestWindow window_;
  std::thread thread_;
};

TEST_F(Win32KeyHookTest, ReportsPressRepeatAndReleaseAndSwallowsOnlyTheTransformKey) {
  // The Transform key alone is kept from the application in front.
  hook_.setSwallowed({AppHotkeys{}.transform});
  type({{F8, true},
        {F8, true},
        {F8, true},
        {F8, false},  // held: two auto-repeats
        {F9, true},
        {F9, false},
        {F10, true},
        {F10, false}},
       12, 6);

  EXPECT_EQ(actions_.log(),
            (std::vector<std::string>{"raisePill", "f8-start", "raisePill", "f8-stop", "raisePill",
                                      "f9-start", "raisePill", "f9-stop", "raisePill", "transform-start",
                                      "raisePill", "transform-stop"}));
  EXPECT_EQ(window_.keys, (std::vector<KeyMessage>{
                              {F8, true}, {F8, true}, {F8, true}, {F8, false}, {F9, true}, {F9, false}}));
  ASSERT_EQ(sink_.events().size(), 8u);
  EXPECT_EQ(sink_.events()[6].vk, F10);
  EXPECT_TRUE(sink_.events()[6].down);
  EXPECT_FALSE(sink_.events()[7].down);
}

TEST_F(Win32KeyHookTest, MatchesModifiersFromTheLiveKeyboardState) {
  HotkeyBinding ctrlF10 = AppHotkeys::withVk(F10);
  ctrlF10.ctrl = true;
  AppHotkeys table;
  table.transform = ctrlF10;
  dispatcher_.setHotkeys(table);
  hook_.setSwallowed({ctrlF10});

  // F10 alone is not the binding: it reaches the window and starts nothing.
  type({{F10, true}, {F10, false}}, 0, 2);
  EXPECT_EQ(window_.keys, (std::vector<KeyMessage>{{F10, true}, {F10, false}}));
  EXPECT_TRUE(actions_.log().empty());

  // Control held: the binding matches, the window sees only Control.
  window_.keys.clear();
  type({{VK_CONTROL, true}, {F10, true}, {F10, false}, {VK_CONTROL, false}}, 4, 2);
  EXPECT_EQ(actions_.log(),
            (std::vector<std::string>{"raisePill", "transform-start", "raisePill", "transform-stop"}));
  EXPECT_EQ(window_.keys, (std::vector<KeyMessage>{{VK_CONTROL, true}, {VK_CONTROL, false}}));
}

TEST(Win32KeyHookStop, StopBeforeRunMakesRunReturnAtOnce) {
  Win32KeyHook hook;
  RecordingActions actions;
  HotkeyDispatcher dispatcher(actions);
  DispatchSink sink(dispatcher);
  hook.stop();
  hook.run(sink);  // would block for ever if the stop were lost
  SUCCEED();
}

}  // namespace
}  // namespace corvane
