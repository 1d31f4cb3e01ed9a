#include "platform/win32/key_hook.hpp"

#include <atomic>
#include <cstdio>

#include "core/hotkey_dispatch.hpp"

namespace corvane {
namespace {

// The low-level hook procedure gets no context pointer: the running hook is
// published here for it.
std::atomic<Win32KeyHook*> gRunning{nullptr};

bool isDown(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

Modifiers liveModifiers() {
  Modifiers m;
  m.ctrl = isDown(VK_CONTROL);
  m.alt = isDown(VK_MENU);
  m.shift = isDown(VK_SHIFT);
  m.win = isDown(VK_LWIN) || isDown(VK_RWIN);
  return m;
}

}  // namespace

// Hook thread: installs the hook and runs the thread's message loop until
// stop(). Messages are neither translated nor dispatched; the hook procedure
// runs inside GetMessageW.
void Win32KeyHook::run(KeyEventSink& sink) {
  MSG msg;
  // Creates the thread's message queue, so a WM_QUIT posted from now on stays.
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  {
    std::lock_guard lock(mu_);
    if (stopRequested_) return;
    threadId_ = GetCurrentThreadId();
    sink_ = &sink;
  }
  Win32KeyHook* expected = nullptr;
  HHOOK hook = nullptr;
  if (gRunning.compare_exchange_strong(expected, this)) {
    hook = SetWindowsHookExW(WH_KEYBOARD_LL, &Win32KeyHook::hookProc, GetModuleHandleW(nullptr), 0);
    if (!hook) {
      gRunning.store(nullptr);
      std::fprintf(stderr, "keyboard hook: SetWindowsHookExW failed (Windows error %lu); hotkeys are off\n",
                   static_cast<unsigned long>(GetLastError()));
    }
  } else {
    std::fprintf(stderr, "keyboard hook: another hook already runs in this process; hotkeys are off\n");
  }
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
  }
  if (hook) {
    UnhookWindowsHookEx(hook);
    gRunning.store(nullptr);
  }
  std::lock_guard lock(mu_);
  sink_ = nullptr;
  threadId_ = 0;
}

// Any thread.
void Win32KeyHook::stop() {
  std::lock_guard lock(mu_);
  stopRequested_ = true;
  if (threadId_) PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
}

// Any thread.
void Win32KeyHook::setSwallowed(std::vector<HotkeyBinding> bindings) {
  std::lock_guard lock(mu_);
  swallowed_ = std::move(bindings);
}

bool Win32KeyHook::handle(const RawKeyEvent& event) {
  KeyEventSink* sink;
  bool swallow = false;
  {
    // Held only for the look-up: setSwallowed on the UI thread never makes
    // the hook wait longer than a copy.
    std::lock_guard lock(mu_);
    sink = sink_;
    for (const HotkeyBinding& b : swallowed_) swallow = swallow || HotkeyDispatcher::matches(b, event);
  }
  if (sink) sink->onKeyEvent(event);
  return swallow;
}

// Hook thread, once per keyboard event of the desktop session.
LRESULT CALLBACK Win32KeyHook::hookProc(int code, WPARAM message, LPARAM data) {
  Win32KeyHook* self = gRunning.load();
  if (code < 0 || !self) return CallNextHookEx(nullptr, code, message, data);
  const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  const bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
  if (!down && !up) return CallNextHookEx(nullptr, code, message, data);
  const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
  RawKeyEvent event;
  event.vk = key->vkCode;
  event.scanCode = key->scanCode;
  event.down = down;
  event.live = liveModifiers();
  if (self->handle(event)) return 1;
  return CallNextHookEx(nullptr, code, message, data);
}

}  // namespace corvane
