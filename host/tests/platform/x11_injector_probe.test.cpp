// Keystroke injection and the foreground probe against a real X server.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "core/injection.hpp"
#include "platform/x11/foreground_probe.hpp"
#include "platform/x11/key_injector.hpp"
// Xlib's macros (Status) come after the project's headers.
#include "platform/x11/display.hpp"
#include "x11_test_window.hpp"

namespace corvane {
namespace {

using namespace corvane::testing;

class X11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = openDisplay("");
    if (!display_) GTEST_SKIP() << "no X display (run under Xvfb)";
  }
  Display* d() { return display_.get(); }
  DisplayHandle display_;
};

using InjectorTest = X11Test;

// Waits for `count` key events on the window.
std::vector<SeenKey> collect(TestWindow& w, size_t count) {
  std::vector<SeenKey> seen;
  waitFor([&] {
    auto more = w.drain();
    seen.insert(seen.end(), more.begin(), more.end());
    return seen.size() >= count;
  });
  return seen;
}

TEST_F(InjectorTest, PasteReachesTheFocusedWindowAsCtrlV) {
  TestWindow window(d());
  X11KeyInjector injector("");
  ASSERT_TRUE(injector.send(pasteStrokes()));
  const unsigned ctrl = keycodeOf(d(), XK_Control_L), v = keycodeOf(d(), XK_v);
  const auto seen = collect(window, 4);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].type, KeyPress);
  EXPECT_EQ(seen[0].keycode, ctrl);
  EXPECT_EQ(seen[1].type, KeyPress);
  EXPECT_EQ(seen[1].keycode, v);
  EXPECT_EQ(seen[1].state & (ControlMask | ShiftMask), unsigned{ControlMask});
  EXPECT_EQ(seen[2].type, KeyRelease);
  EXPECT_EQ(seen[2].keycode, v);
  EXPECT_EQ(seen[2].state & ControlMask, unsigned{ControlMask});
  EXPECT_EQ(seen[3].type, KeyRelease);
  EXPECT_EQ(seen[3].keycode, ctrl);
}

// A layout without Latin letters has no keycode for "v": the paste goes to
// the key in V's US position, as a user of that layout would press it. The
// injector keeps its connection: a layout switched after its first paste
// still counts for the next.
TEST_F(InjectorTest, LayoutWithoutLatinLettersPastesByKeyPosition) {
  X11KeyInjector injector("");
  {
    TestWindow before(d());
    ASSERT_TRUE(injector.send(pasteStrokes()));
    const auto seen = collect(before, 4);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].keycode, keycodeOf(d(), XK_v));
  }
  const std::string display = DisplayString(d());
  const auto layout = [&](const char* name) {
    return std::system(("setxkbmap -display '" + display + "' " + name).c_str());
  };
  if (layout("ru") != 0) GTEST_SKIP() << "setxkbmap cannot switch layouts here";
  struct Restore {
    std::function<int(const char*)> set;
    ~Restore() { set("us"); }
  } restore{layout};
  XSync(d(), False);
  ASSERT_EQ(keycodeOf(d(), XK_v), 0u) << "the ru layout still has a Latin v";

  TestWindow window(d());
  ASSERT_TRUE(injector.send(pasteStrokes()));
  const auto seen = collect(window, 4);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].type, KeyPress);
  EXPECT_EQ(seen[1].keycode, 55u);  // V's position
  EXPECT_EQ(seen[1].state & ControlMask, unsigned{ControlMask});
}

TEST_F(InjectorTest, PlainPasteCarriesShiftAndCopyComesInTwoBatches) {
  TestWindow window(d());
  X11KeyInjector injector("");
  ASSERT_TRUE(injector.send(pastePlainStrokes()));
  auto seen = collect(window, 6);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[2].keycode, keycodeOf(d(), XK_v));
  EXPECT_EQ(seen[2].state & (ControlMask | ShiftMask), unsigned{ControlMask | ShiftMask});

  ASSERT_TRUE(injector.send(copyPressStrokes()));
  ASSERT_TRUE(injector.send(copyReleaseStrokes()));
  seen = collect(window, 4);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].keycode, keycodeOf(d(), XK_c));
  EXPECT_EQ(seen[1].state & ControlMask, unsigned{ControlMask});
  EXPECT_EQ(seen[3].type, KeyRelease);
  EXPECT_EQ(seen[3].keycode, keycodeOf(d(), XK_Control_L));
}

// Typing goes by the layout's keys, with Shift where the character needs
// it; a character the layout lacks comes from a spare key that is empty
// again once the text is typed.
KeySym symOf(Display* d, unsigned keycode, bool shift) {
  XKeyEvent ev{};
  ev.display = d;
  ev.keycode = keycode;
  return XLookupKeysym(&ev, shift ? 1 : 0);
}

TEST_F(InjectorTest, TypesTextByTheLayoutsKeysAndLendsASpareKey) {
  TestWindow window(d());
  X11KeyInjector injector("");
  ASSERT_TRUE(injector.typeText("Hi!\n"));
  auto seen = collect(window, 12);
  std::vector<KeySym> typed;
  for (const SeenKey& k : seen)
    if (k.type == KeyPress && k.keycode != keycodeOf(d(), XK_Shift_L))
      typed.push_back(symOf(d(), k.keycode, k.state & ShiftMask));
  EXPECT_EQ(typed, (std::vector<KeySym>{XK_H, XK_i, XK_exclam, XK_Return}));

  ASSERT_TRUE(injector.typeText("\xC3\xA9"));  // é: not on the US layout
  seen = collect(window, 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].type, KeyPress);
  XSync(d(), False);
  EXPECT_EQ(symOf(d(), seen[0].keycode, false), NoSymbol) << "the spare key is empty again";
}

TEST(InjectorFailure, RefusedWithoutAServerOrAKey) {
  X11KeyInjector noServer(":4711");
  auto status = noServer.send(pasteStrokes());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "XTest could not send the keystrokes");

  if (!openDisplay("")) GTEST_SKIP() << "no X display (run under Xvfb)";
  X11KeyInjector injector("");
  status = injector.send({{vk::Control, true}, {0xFF, true}});  // no such key
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "XTest could not send the keystrokes");
}

// The probe reads the EWMH hints; without a window manager the test sets
// _NET_ACTIVE_WINDOW itself, and restores the root's property afterwards.
class ProbeTest : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (!display_) return;
    active_ = XInternAtom(d(), "_NET_ACTIVE_WINDOW", False);
    Atom wmCheck = XInternAtom(d(), "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(d(), DefaultRootWindow(d()), wmCheck, 0, 1, False, XA_WINDOW, &type, &format, &n,
                       &after, &data);
    const bool wm = data && n;
    if (data) XFree(data);
    if (wm) GTEST_SKIP() << "a window manager owns _NET_ACTIVE_WINDOW here";
  }
  void TearDown() override {
    if (display_) {
      XDeleteProperty(d(), DefaultRootWindow(d()), active_);
      XSync(d(), False);
    }
  }
  void setActive(Window w) {
    XChangeProperty(d(), DefaultRootWindow(d()), active_, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&w), 1);
    XSync(d(), False);
  }
  void setHints(Window w, long pid, const std::string& netName, const char* wmName = nullptr) {
    XChangeProperty(d(), w, XInternAtom(d(), "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    if (!netName.empty())
      XChangeProperty(d(), w, XInternAtom(d(), "_NET_WM_NAME", False), XInternAtom(d(), "UTF8_STRING", False),
                      8, PropModeReplace, reinterpret_cast<const unsigned char*>(netName.data()),
                      static_cast<int>(netName.size()));
    if (wmName) XStoreName(d(), w, wmName);
    XSync(d(), False);
  }
  Atom active_ = None;
};

TEST_F(ProbeTest, NamesThisExecutableAndTheTitle) {
  TestWindow window(d());
  const std::string title = "Caf\xC3\xA9 \xE2\x80\x94 notes";
  setHints(window.id(), getpid(), title);
  setActive(window.id());
  X11ForegroundProbe probe("");
  EXPECT_EQ(probe.probe(), (ActiveApp{"platform_tests", title}));
}

TEST_F(ProbeTest, LongTitlesAreCutAt255Units) {
  TestWindow window(d());
  std::string title(254, 'a');
  title += "\xF0\x9F\x98\x80 tail";  // the pair would straddle unit 255
  setHints(window.id(), getpid(), title);
  setActive(window.id());
  EXPECT_EQ(X11ForegroundProbe("").probe().title, std::string(254, 'a'));
}

TEST_F(ProbeTest, FallsBackToWmNameAndToTheFocusWindow) {
  TestWindow window(d());
  setHints(window.id(), getpid(), "", "Latin \xE9");  // WM_NAME is Latin-1
  // No _NET_ACTIVE_WINDOW: the focused window is reported.
  EXPECT_EQ(X11ForegroundProbe("").probe(), (ActiveApp{"platform_tests", "Latin \xC3\xA9"}));
}

TEST_F(ProbeTest, UnknownWhenNothingCanBeDetermined) {
  X11ForegroundProbe probe("");
  // Focus on the root, no active window.
  XSetInputFocus(d(), PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(d(), False);
  EXPECT_EQ(probe.probe(), ActiveApp{});

  // A stale active window id (destroyed): no crash, nothing determined.
  Window gone = XCreateSimpleWindow(d(), DefaultRootWindow(d()), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(d(), gone);
  setActive(gone);
  EXPECT_EQ(probe.probe(), ActiveApp{});

  // A window without a pid still gives its title.
  TestWindow window(d());
  XStoreName(d(), window.id(), "untitled");
  setActive(window.id());
  EXPECT_EQ(probe.probe(), (ActiveApp{"unknown", "untitled"}));

  EXPECT_EQ(X11ForegroundProbe(":4711").probe(), ActiveApp{});
}

TEST(ExecutableName, LowerCasedBaseName) {
  EXPECT_EQ(executableNameOfPid(getpid()), "platform_tests");
  EXPECT_EQ(executableNameOfPid(0), "unknown");
  EXPECT_EQ(executableNameOfPid(999999999), "unknown");

  // Capitals, non-ASCII ones included, come out lower-cased.
  char dir[] = "/tmp/probe-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string exe = std::string(dir) + "/My\xC3\x84pp.EXE";
  ASSERT_EQ(std::system(("cp /bin/sleep '" + exe + "'").c_str()), 0);
  const pid_t child = fork();
  if (child == 0) {
    execl(exe.c_str(), "sleep", "5", static_cast<char*>(nullptr));
    _exit(127);
  }
  waitFor([&] { return executableNameOfPid(child) != "platform_tests"; });
  EXPECT_EQ(executableNameOfPid(child), "my\xC3\xA4pp.exe");
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

}  // namespace
}  // namespace corvane
