#pragma once
// Where the chat overlay goes: docked beside an edge of the primary screen
// or, in free mode, where the user last left it, never larger than the work
// area. It also tells the host's own moves of the overlay from the user's,
// so only the user's reach the page. UI thread, except shown().
#include <QRect>
#include <atomic>
#include <optional>

#include "app/app_window.hpp"
#include "core/geometry.hpp"

namespace corvane {

class OverlayPlacement {
 public:
  // The overlay window; its visibility is followed from here on.
  void setWindow(AppWindow* overlay);
  AppWindow* window() const { return overlay_; }

  // Any thread (the key hook reads it on Escape): the overlay is on screen.
  // Never waits: the flag follows the window's show and hide events.
  bool shown() const { return shown_.load(); }

  const OverlayLayout& layout() const { return layout_; }
  // Takes a new layout and, when there is an overlay, places it.
  void setLayout(const OverlayLayout& layout);
  // Sizes and moves the overlay by the layout.
  void place();
  // Start-up: placed and hidden until a page shows it.
  void prepare();

  // True when a move or resize event ("window-moved", "window-resized";
  // logical pixels) is the overlay arriving where place() put it.
  bool isOwnPlacement(const AppWindow& window, const char* event, int a, int b) const;

  // In free mode, keeps `frame` (logical, outer) as the free position and
  // size and returns the layout; nullopt when the overlay is docked.
  std::optional<OverlayLayout> keepFreeBounds(QRect frame);

 private:
  QPointer<AppWindow> overlay_;
  OverlayLayout layout_;
  // Where place() last put the overlay (logical).
  QRect placed_;
  std::atomic<bool> shown_{false};
};

}  // namespace corvane
