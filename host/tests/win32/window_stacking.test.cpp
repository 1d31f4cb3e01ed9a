// The pill's window: kept top-most without being activated, and answering
// the system's hit test by its input region.
#include <gtest/gtest.h>

#include "platform/win32/window_stacking.hpp"
#include "tests/win32/test_window.hpp"

namespace corvane {
namespace {

bool runningUnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

LRESULT hitTest(HWND window, int clientX, int clientY) {
  POINT p{clientX, clientY};
  ClientToScreen(window, &p);
  return SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
}

TEST(Win32WindowStacking, KeepsTheWindowTopMostAndNeverActivated) {
  test::TestWindow other(L"other");
  test::TestWindow pill(L"pill");
  other.focus();
  Win32WindowStacking stacking;
  stacking.keepAbove(reinterpret_cast<uintptr_t>(pill.hwnd()));
  pill.pumpFor(std::chrono::milliseconds(100));
  const LONG_PTR ex = GetWindowLongPtrW(pill.hwnd(), GWL_EXSTYLE);
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  EXPECT_TRUE(ex & WS_EX_NOACTIVATE);
  // Raising it took nothing from the window in front.
  EXPECT_EQ(GetForegroundWindow(), other.hwnd());
}

TEST(Win32WindowStacking, AnswersHitTestsByTheInputRegion) {
  test::TestWindow pill(L"pill");
  Win32WindowStacking stacking;
  const auto handle = reinterpret_cast<uintptr_t>(pill.hwnd());
  const IntRect band{11, 64, 159, 37};  // x 11…169, y 64…100

  stacking.setInputRegion(handle, band);
  struct Case {
    int x, y;
    LRESULT expected;
  };
  for (const Case& c :
       {Case{11, 64, HTCLIENT}, Case{169, 100, HTCLIENT}, Case{90, 80, HTCLIENT}, Case{10, 80, HTTRANSPARENT},
        Case{170, 80, HTTRANSPARENT}, Case{90, 63, HTTRANSPARENT}, Case{90, 101, HTTRANSPARENT}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(hitTest(pill.hwnd(), c.x, c.y), c.expected);
  }
  EXPECT_FALSE(GetWindowLongPtrW(pill.hwnd(), GWL_EXSTYLE) & WS_EX_TRANSPARENT);

  // An empty region: transparent everywhere, for other applications too.
  stacking.setInputRegion(handle, IntRect{});
  EXPECT_EQ(hitTest(pill.hwnd(), 90, 80), HTTRANSPARENT);
  EXPECT_TRUE(GetWindowLongPtrW(pill.hwnd(), GWL_EXSTYLE) & WS_EX_TRANSPARENT);

  // No region: the window's own answer again.
  stacking.setInputRegion(handle, std::nullopt);
  EXPECT_EQ(hitTest(pill.hwnd(), 90, 80), HTCLIENT);
  EXPECT_FALSE(GetWindowLongPtrW(pill.hwnd(), GWL_EXSTYLE) & WS_EX_TRANSPARENT);
}

TEST(Win32WindowStacking, RealClicksLandOnTheBandAndPassThroughOutsideIt) {
  test::TestWindow below(L"below");
  test::TestWindow pill(L"pill");
  below.focus();
  Win32WindowStacking stacking;
  const auto handle = reinterpret_cast<uintptr_t>(pill.hwnd());
  stacking.keepAbove(handle);
  stacking.setInputRegion(handle, IntRect{11, 64, 159, 37});
  pill.pumpFor(std::chrono::milliseconds(100));

  auto screenPoint = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(pill.hwnd(), &p);
    return p;
  };
  // The band: the pill gets the click.
  test::clickAt(screenPoint(90, 80));
  EXPECT_TRUE(pill.pumpUntil([&] { return pill.clicks == 1; }, std::chrono::seconds(3)));
  EXPECT_EQ(below.clicks, 0);
  if (runningUnderWine()) {
    // Wine 8 under a bare X server differs from Windows here: a click on
    // the HTTRANSPARENT margin reaches neither window, and a click activates
    // the WS_EX_NOACTIVATE window. Only the hit test answers above and the
    // band's click are checked there.
    GTEST_SKIP() << "pass-through and no-activation on click need Windows";
  }
  EXPECT_NE(GetForegroundWindow(), pill.hwnd());
  // The margin: the window below gets the click.
  test::clickAt(screenPoint(5, 20));
  EXPECT_TRUE(pill.pumpUntil([&] { return below.clicks == 1; }, std::chrono::seconds(3)));
  EXPECT_EQ(pill.clicks, 1);
}

}  // namespace
}  // namespace corvane
