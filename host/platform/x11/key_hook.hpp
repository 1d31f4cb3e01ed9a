#pragma once
// Global key observation through the RECORD extension, and swallowing by a
// passive grab on the root window.
#include <mutex>
#include <string>
#include <vector>

#include "platform/key_hook.hpp"

namespace corvane {

class X11KeyHook : public KeyHook {
 public:
  explicit X11KeyHook(std::string display);
  ~X11KeyHook() override;
  X11KeyHook(const X11KeyHook&) = delete;
  X11KeyHook& operator=(const X11KeyHook&) = delete;

  void run(KeyEventSink& sink) override;
  void stop() override;
  void setSwallowed(std::vector<HotkeyBinding> bindings) override;

 private:
  struct Session;
  void wake();
  // Blocks until stop() when the hook could not be installed.
  void idleUntilStopped(const char* reason);

  std::string display_;
  int wakePipe_[2] = {-1, -1};
  std::mutex mu_;
  bool stopRequested_ = false;
  std::vector<HotkeyBinding> swallowed_;
  bool swallowChanged_ = true;
};

}  // namespace corvane
