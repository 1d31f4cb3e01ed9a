#include "core/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/utf16.hpp"

namespace corvane {
namespace {

bool isUnicodeSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string_view trimUnicodeSpace(std::string_view text) {
  std::size_t start = 0;
  for (std::size_t next = 0; start < text.size(); start = next) {
    if (!isUnicodeSpace(decodeUtf8At(text, next))) break;
  }
  std::size_t end = start;
  for (std::size_t i = start; i < text.size();) {
    if (!isUnicodeSpace(decodeUtf8At(text, i))) end = i;
  }
  return text.substr(start, end - start);
}

std::optional<OverlayPosition> parseOverlayPosition(std::string_view raw) {
  const auto t = trimUnicodeSpace(raw);
  if (t == "left") return OverlayPosition::Left;
  if (t == "right") return OverlayPosition::Right;
  if (t == "top") return OverlayPosition::Top;
  if (t == "bottom") return OverlayPosition::Bottom;
  return std::nullopt;
}

SizeF clampFreeSize(SizeF size) {
  return {std::clamp(size.width, 300.0, 1200.0), std::clamp(size.height, 260.0, 900.0)};
}

SizeF overlaySize(const OverlayLayout& layout) {
  if (layout.free && layout.freeSize) return clampFreeSize(*layout.freeSize);
  const bool vertical = layout.position == OverlayPosition::Left || layout.position == OverlayPosition::Right;
  return vertical ? SizeF{420, 720} : SizeF{720, 420};
}

PointF overlayPosition(const OverlayLayout& layout, SizeF size, SizeF monitor) {
  const double w = size.width, h = size.height, mw = monitor.width, mh = monitor.height;
  if (layout.free && layout.freePosition) {
    return {std::clamp(layout.freePosition->x, 0.0, std::max(mw - w, 0.0)),
            std::clamp(layout.freePosition->y, 0.0, std::max(mh - h, 0.0))};
  }
  switch (layout.position) {
    case OverlayPosition::Left:
      return {kDockMargin, (mh - h) / 2};
    case OverlayPosition::Right:
      return {mw - w - kDockMargin, (mh - h) / 2};
    case OverlayPosition::Top:
      return {(mw - w) / 2, kDockMargin};
    case OverlayPosition::Bottom:
      return {(mw - w) / 2, mh - h - kDockMargin};
  }
  return {};
}

SizeI fitWindowSize(SizeF requested, SizeI workArea) {
  // Clamped as doubles first: a huge request never reaches the integer conversion.
  const auto fit = [](double want, int room) {
    const double limit = std::max(room, 1);
    return static_cast<int>(std::lround(std::clamp(want, 1.0, limit)));
  };
  return {fit(requested.width, workArea.width), fit(requested.height, workArea.height)};
}

PointF pillStartPosition(SizeF pill, SizeF monitor) {
  return {(monitor.width - pill.width) * 0.5, monitor.height - pill.height - 44};
}

BandRect pillBand(int w, int h) {
  const double c = h / 112.0;
  const auto r = [c](double v) { return static_cast<int>(std::round(v * c)); };
  const int mid = w / 2;
  return {mid - r(79), h - r(14) - r(34), mid + r(79), h - r(14) + r(2)};
}

PillHitMode pillHitModeFrom(std::string_view state) {
  if (state == "recording") return PillHitMode::Recording;
  if (state == "handsfree") return PillHitMode::Handsfree;
  if (state == "processing") return PillHitMode::Processing;
  return PillHitMode::Idle;
}

}  // namespace corvane
