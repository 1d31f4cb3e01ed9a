#pragma once
// Synthetic keystrokes through SendInput: one keyboard INPUT record per
// stroke (virtual-key code, scan code 0, flags 0 or KEYEVENTF_KEYUP, time 0,
// no extra information), the whole batch in one call. Text goes as
// KEYEVENTF_UNICODE records, one press and release per UTF-16 unit (a
// character beyond the BMP is its surrogate pair), so no layout is needed;
// a line break is the Return key.
#include <windows.h>

#include "platform/key_injector.hpp"

namespace corvane {

class Win32KeyInjector : public KeyInjector {
 public:
  using SendInputFn = UINT(WINAPI*)(UINT, LPINPUT, int);
  // `sendInput` is the system's SendInput; tests pass one that refuses, which
  // no desktop here can be made to do on demand.
  explicit Win32KeyInjector(SendInputFn sendInput = &::SendInput) : sendInput_(sendInput) {}
  Status send(const std::vector<KeyStroke>& strokes) override;
  Status typeText(const std::string& utf8) override;

 private:
  SendInputFn sendInput_;
};

}  // namespace corvane
