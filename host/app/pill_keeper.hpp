#pragma once
// Keeps the recording pill where the user can see it and out of the way of
// the pointer: on top of other windows without ever taking the focus, shown
// again when something hid or minimised it, click-through except for the
// capsule band in hands-free mode, and resized around its own centre.
//
// Threads: the UI thread owns the window. raise() is called from any thread
// (the key hook raises the pill on every hotkey); the keeper thread, started
// by start(), checks the pill whenever the desktop changed and hands window
// operations to the UI thread. The state the threads share is atomic.
#include <QObject>
#include <QPointer>
#include <QSize>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

#include "app/app_window.hpp"
#include "core/geometry.hpp"
#include "platform/window_stacking.hpp"

namespace corvane {

class PillKeeper : public QObject {
 public:
  explicit PillKeeper(WindowStacking& stacking, QObject* parent = nullptr);
  ~PillKeeper() override;

  void setWindow(AppWindow* pill) { pill_ = pill; }
  AppWindow* window() const { return pill_; }

  // Start-up, UI thread: places the pill at its starting spot, click-through
  // and idle, and shows it.
  void prepare();

  // Any thread. Window operations go to the UI thread; the stacking call uses
  // the platform's own connection.
  void raise();

  // UI thread. The pill's state ("idle", "recording", "handsfree",
  // "processing"): hands-free takes clicks in the capsule band, every other
  // state lets the pointer through. False when there is no pill window.
  bool enterState(std::string_view state);
  // UI thread. The page asks for pointer input (false) or click-through;
  // even when asked, the pill takes clicks only in hands-free mode.
  void setIgnoresCursor(bool ignore);
  // UI thread. A disabled pill is hidden and left alone by the keeper; an
  // enabled one is shown and raised again.
  void setDisabled(bool disabled);
  // Resizes the pill around its horizontal centre (the capsule stays put),
  // never narrower than its own width nor wider than its work area less a
  // margin either side; the input region follows. UI thread.
  void resize(QSize size);

  // The keeper thread; stop() also ends a wait for the desktop to change.
  void start();
  void stop();

 private:
  // UI thread: shows the pill again if something hid or minimised it.
  void restore();
  // Hands the pill's input region to the window system from the hit mode.
  // UI thread (it reads the window's size).
  void applyInputRegion();
  void requestStates();
  void keeperLoop();
  static constexpr int kStateRetryMs = 250;

  WindowStacking& stacking_;
  QPointer<AppWindow> pill_;
  std::atomic<bool> disabled_{false};
  std::atomic<int> hitMode_{static_cast<int>(PillHitMode::Idle)};
  std::atomic<uintptr_t> native_{0};
  // UI thread only.
  bool ignoresCursor_ = true;

  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
};

}  // namespace corvane
