#include "platform/wayland/key_hook.hpp"

#include <iostream>

namespace corvane {

void WaylandKeyHook::run(KeyEventSink&) {
  std::cerr << "Corvane: Wayland session" << (compositor_.empty() ? "" : " (" + compositor_ + ")")
            << ": global keys are not visible to applications; bind the hotkeys in the desktop's "
               "shortcut settings to `corvane-hotkey dictation press` and the like\n";
  std::unique_lock lock(mu_);
  stopped_.wait(lock, [this] { return stopRequested_; });
}

void WaylandKeyHook::stop() {
  {
    std::lock_guard lock(mu_);
    stopRequested_ = true;
  }
  stopped_.notify_all();
}

}  // namespace corvane
