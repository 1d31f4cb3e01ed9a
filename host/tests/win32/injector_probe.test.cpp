// Keystroke injection into a real window in front, and the foreground probe
// naming that window's process and title.
#include <gtest/gtest.h>

#include <thread>

#include "core/injection.hpp"
#include "platform/win32/foreground_probe.hpp"
#include "platform/win32/key_injector.hpp"
#include "platform/win32/text.hpp"
#include "tests/win32/test_window.hpp"

namespace corvane {
namespace {

using test::KeyMessage;
constexpr unsigned Ctrl = VK_CONTROL, Shift = VK_SHIFT, C = 'C', V = 'V';

TEST(Win32KeyInjector, TheWindowInFrontReceivesExactlyTheShortcutSequences) {
  test::TestWindow window;
  Win32KeyInjector injector;
  struct Case {
    const char* name;
    std::vector<std::vector<KeyStroke>> batches;  // sent with a 20 ms pause between
    std::vector<KeyMessage> expected;
  };
  const Case cases[] = {
      {"copy",
       {copyPressStrokes(), copyReleaseStrokes()},
       {{Ctrl, true}, {C, true}, {C, false}, {Ctrl, false}}},
      {"paste", {pasteStrokes()}, {{Ctrl, true}, {V, true}, {V, false}, {Ctrl, false}}},
      {"paste plain",
       {pastePlainStrokes()},
       {{Ctrl, true}, {Shift, true}, {V, true}, {V, false}, {Shift, false}, {Ctrl, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.keys.clear();
    window.focus();
    for (std::size_t i = 0; i < c.batches.size(); ++i) {
      if (i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_TRUE(injector.send(c.batches[i]).ok());
    }
    window.pumpUntil([&] { return window.keys.size() >= c.expected.size(); });
    window.pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(window.keys, c.expected);
  }
}

// What the injector handed to SendInput, and how many records to accept.
std::vector<INPUT> gSent;
UINT gAccept = 0;
UINT WINAPI recordingSendInput(UINT count, LPINPUT inputs, int size) {
  EXPECT_EQ(size, static_cast<int>(sizeof(INPUT)));
  gSent.assign(inputs, inputs + count);
  return gAccept < count ? gAccept : count;
}

TEST(Win32KeyInjector, BuildsPlainKeyboardRecordsAndReportsARefusal) {
  Win32KeyInjector injector(&recordingSendInput);
  gAccept = 4;
  ASSERT_TRUE(injector.send(pasteStrokes()).ok());
  ASSERT_EQ(gSent.size(), 4u);
  const DWORD flags[] = {0, 0, KEYEVENTF_KEYUP, KEYEVENTF_KEYUP};
  const WORD codes[] = {VK_CONTROL, 'V', 'V', VK_CONTROL};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(gSent[i].type, static_cast<DWORD>(INPUT_KEYBOARD));
    EXPECT_EQ(gSent[i].ki.wVk, codes[i]);
    EXPECT_EQ(gSent[i].ki.wScan, 0);
    EXPECT_EQ(gSent[i].ki.dwFlags, flags[i]);
    EXPECT_EQ(gSent[i].ki.time, 0u);
    EXPECT_EQ(gSent[i].ki.dwExtraInfo, 0u);
  }
  for (UINT accepted : {0u, 3u}) {
    gAccept = accepted;
    Status s = injector.send(pasteStrokes());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "SendInput failed");
  }
}

// Text goes as Unicode records, a press and a release per UTF-16 unit (a
// character beyond the BMP as its surrogate pair), a line break as Return.
TEST(Win32KeyInjector, TypesTextAsUnicodeRecordsWithSurrogatePairs) {
  Win32KeyInjector injector(&recordingSendInput);
  gAccept = 100;
  ASSERT_TRUE(injector.typeText("\xC3\xA9\xF0\x9F\x98\x80\r\n").ok());  // é, U+1F600, CR LF
  ASSERT_EQ(gSent.size(), 8u);
  const WORD units[] = {0x00E9, 0x00E9, 0xD83D, 0xD83D, 0xDE00, 0xDE00};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(gSent[i].ki.wVk, 0);
    EXPECT_EQ(gSent[i].ki.wScan, units[i]);
    EXPECT_EQ(gSent[i].ki.dwFlags, KEYEVENTF_UNICODE | (i % 2 ? KEYEVENTF_KEYUP : 0));
  }
  EXPECT_EQ(gSent[6].ki.wVk, VK_RETURN);
  EXPECT_EQ(gSent[7].ki.dwFlags, static_cast<DWORD>(KEYEVENTF_KEYUP));
  gAccept = 3;
  EXPECT_EQ(injector.typeText("abc").error(), "SendInput failed");
}

TEST(Win32ForegroundProbe, NamesTheProgramInLowerCaseAndTheWindowTitle) {
  const std::wstring pair = L"\U0001F600";  // one character, two UTF-16 units
  struct Case {
    std::wstring title;
    std::wstring expected;
  };
  const Case cases[] = {
      {L"Corvane probe \u00e9\u00e8 \u2192 x", L"Corvane probe \u00e9\u00e8 \u2192 x"},
      {std::wstring(300, L'a'), std::wstring(255, L'a')},
      // The cut falls inside the pair: the whole pair goes.
      {std::wstring(254, L'a') + pair + L"b", std::wstring(254, L'a')},
      {std::wstring(253, L'a') + pair + L"b", std::wstring(253, L'a') + pair},
      {L"", L""},
  };
  for (const Case& c : cases) {
    test::TestWindow window(c.title);
    SCOPED_TRACE(fromWide(c.title).substr(0, 40));
    ASSERT_EQ(GetForegroundWindow(), window.hwnd());
    const ActiveApp app = Win32ForegroundProbe().probe();
    EXPECT_EQ(app.exe, "corvane_win32_tests.exe");
    EXPECT_EQ(app.title, fromWide(c.expected));
  }
}

TEST(Win32ForegroundProbe, AWindowThatIsGoneIsUnknown) {
  test::TestWindow window(L"short-lived");
  const HWND gone = window.hwnd();
  window.destroy();
  EXPECT_EQ(Win32ForegroundProbe::probeWindow(gone), (ActiveApp{"unknown", ""}));
  EXPECT_EQ(Win32ForegroundProbe::probeWindow(nullptr), (ActiveApp{"unknown", ""}));
}

}  // namespace
}  // namespace corvane
