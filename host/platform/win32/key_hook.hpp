#pragma once
// Global key observation through a low-level keyboard hook (WH_KEYBOARD_LL)
// installed by run() on the calling thread, which then runs that thread's
// message loop: the system calls the hook procedure from inside it. The
// procedure decides swallowing on the spot (Windows drops a hook that keeps
// it waiting), from the swallowed bindings and the live modifier state
// (GetAsyncKeyState); it never waits for another thread. One hook runs per
// process at a time.
#include <windows.h>

#include <mutex>
#include <vector>

#include "platform/key_hook.hpp"

namespace corvane {

class Win32KeyHook : public KeyHook {
 public:
  Win32KeyHook() = default;
  Win32KeyHook(const Win32KeyHook&) = delete;
  Win32KeyHook& operator=(const Win32KeyHook&) = delete;

  void run(KeyEventSink& sink) override;
  // Posts WM_QUIT to the hook thread's queue.
  void stop() override;
  void setSwallowed(std::vector<HotkeyBinding> bindings) override;

 private:
  static LRESULT CALLBACK hookProc(int code, WPARAM message, LPARAM data);
  // Hook thread: reports the event and answers whether to swallow it.
  bool handle(const RawKeyEvent& event);

  std::mutex mu_;  // guards the three below and swallowed_
  DWORD threadId_ = 0;
  bool stopRequested_ = false;
  KeyEventSink* sink_ = nullptr;
  std::vector<HotkeyBinding> swallowed_;
};

}  // namespace corvane
