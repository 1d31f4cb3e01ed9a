#pragma once
// Global key observation. The backend sees every key event of the desktop
// session (physical, grabbed and injected alike) and reports it in virtual-key
// codes with the live modifier state, in the order the events occurred.
#include <vector>

#include "core/hotkey_binding.hpp"
#include "core/hotkey_dispatch.hpp"

namespace corvane {

class KeyEventSink {
 public:
  virtual ~KeyEventSink() = default;
  // Runs on the hook thread, once per key event.
  virtual void onKeyEvent(const RawKeyEvent& event) = 0;
  // Any thread. A hotkey event from a desktop service that reports its own
  // shortcuts by name rather than keys (the desktop portal's global
  // shortcuts), with the same meaning as `corvane --hotkey`.
  virtual void onHotkeyCommand(Feature, HotkeyCommand) {}
};

class KeyHook {
 public:
  virtual ~KeyHook() = default;
  // Runs on the hook thread until stop(). When the hook cannot be installed it
  // says so once on standard error and still blocks until stop().
  virtual void run(KeyEventSink& sink) = 0;
  // Any thread. Makes run() return soon.
  virtual void stop() = 0;
  // Any thread. Keeps these exact bindings (press and release, with their
  // modifiers) from reaching the application in front; an empty list
  // swallows nothing. The caller decides which bindings qualify.
  virtual void setSwallowed(std::vector<HotkeyBinding> bindings) = 0;
};

}  // namespace corvane
