#pragma once
// A plain top-level window in the foreground that records the key messages
// it receives, for tests of what reaches the application in front. Test
// thread only: the window belongs to the thread that created it, and pump()
// runs that thread's messages.
#include <windows.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace corvane::test {

struct KeyMessage {
  unsigned vk;
  bool down;
  bool operator==(const KeyMessage&) const = default;
};
// GoogleTest prints a failed comparison with this: "121 down", "17 up".
inline void PrintTo(const KeyMessage& k, std::ostream* os) { *os << k.vk << (k.down ? " down" : " up"); }

class TestWindow {
 public:
  explicit TestWindow(const std::wstring& title = L"Corvane test window") {
    static const wchar_t* kClass = registerClass();
    window_ = CreateWindowExW(0, kClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                              nullptr, nullptr, GetModuleHandleW(nullptr), this);
    focus();
  }
  ~TestWindow() {
    if (window_) DestroyWindow(window_);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND hwnd() const { return window_; }
  void focus() {
    SetForegroundWindow(window_);
    SetFocus(window_);
    pumpFor(std::chrono::milliseconds(50));
  }
  void destroy() {
    DestroyWindow(window_);
    window_ = nullptr;
  }

  std::vector<KeyMessage> keys;
  int clicks = 0;  // left-button presses in the client area

  // Runs this thread's messages until `done` holds or the time is up.
  bool pumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      if (done()) return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return done();
  }
  void pumpFor(std::chrono::milliseconds span) {
    pumpUntil([] { return false; }, span);
  }

 private:
  static const wchar_t* registerClass() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &TestWindow::proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CorvaneTestWindow";
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    RegisterClassW(&wc);
    return wc.lpszClassName;
  }
  static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) {
      switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
          self->keys.push_back({static_cast<unsigned>(wParam), true});
          return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
          self->keys.push_back({static_cast<unsigned>(wParam), false});
          return 0;
        case WM_LBUTTONDOWN:
          ++self->clicks;
          return 0;
        default:
          break;
      }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  HWND window_ = nullptr;
};

// A left click at a point of the screen, the way a mouse would.
inline void clickAt(POINT screen) {
  SetCursorPos(screen.x, screen.y);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof(INPUT));
}

// Sends key strokes the way a keyboard would, one record per call.
inline void pressKeys(const std::vector<KeyMessage>& strokes) {
  for (const KeyMessage& k : strokes) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = static_cast<WORD>(k.vk);
    in.ki.dwFlags = k.down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof(INPUT));
  }
}

}  // namespace corvane::test
