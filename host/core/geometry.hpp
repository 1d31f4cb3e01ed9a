#pragma once
// Overlay and pill geometry in logical pixels on the primary monitor.
#include <optional>
#include <string_view>

namespace corvane {

enum class OverlayPosition { Left, Right, Top, Bottom };

struct SizeF {
  double width = 0, height = 0;
  bool operator==(const SizeF&) const = default;
};
struct PointF {
  double x = 0, y = 0;
  bool operator==(const PointF&) const = default;
};

struct OverlayLayout {
  OverlayPosition position = OverlayPosition::Right;
  bool free = false;
  std::optional<PointF> freePosition;
  std::optional<SizeF> freeSize;
};

inline constexpr double kDockMargin = 18;

// Trims Unicode white space from both ends; the rest must be exactly one of
// "left", "right", "top", "bottom".
std::optional<OverlayPosition> parseOverlayPosition(std::string_view raw);
std::string_view trimUnicodeSpace(std::string_view text);

// A free size is always used clamped to 300…1200 × 260…900.
SizeF clampFreeSize(SizeF size);
SizeF overlaySize(const OverlayLayout& layout);
// Docked positions are not clamped; a free position is clamped onto the monitor.
PointF overlayPosition(const OverlayLayout& layout, SizeF size, SizeF monitor);

// A window size a page asked for, fitted to the work area of the screen the
// window is on (logical pixels): rounded to whole pixels, at least 1 × 1, at
// most the area, so no page can make a window (and its backing store) larger
// than the screen. The request must be finite; the bridge's argument check
// has refused anything else.
struct SizeI {
  int width = 0, height = 0;
  bool operator==(const SizeI&) const = default;
};
SizeI fitWindowSize(SizeF requested, SizeI workArea);

// Pill at start: centred horizontally, its bottom 44 above the monitor's bottom.
PointF pillStartPosition(SizeF pill, SizeF monitor);

// The clickable band of the pill in hands-free, inclusive bounds in client
// coordinates of a client area w × h (any pixel unit; scales with h / 112).
struct BandRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const BandRect&) const = default;
  bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};
BandRect pillBand(int clientWidth, int clientHeight);

enum class PillHitMode { Idle = 0, Recording = 1, Handsfree = 2, Processing = 3 };
PillHitMode pillHitModeFrom(std::string_view state);

}  // namespace corvane
