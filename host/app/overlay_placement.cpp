#include "app/overlay_placement.hpp"

#include <QGuiApplication>
#include <QScreen>

namespace corvane {
namespace {

std::optional<SizeF> primaryLogicalSize() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  // Qt geometry is already logical (physical ÷ scale factor).
  return SizeF{static_cast<double>(screen->geometry().width()),
               static_cast<double>(screen->geometry().height())};
}

QPoint primaryOrigin() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().topLeft() : QPoint();
}

}  // namespace

void OverlayPlacement::setWindow(AppWindow* overlay) {
  overlay_ = overlay;
  if (!overlay) return;
  shown_.store(overlay->isVisible());
  overlay->onVisibilityChanged = [this](bool shown) { shown_.store(shown); };
}

void OverlayPlacement::setLayout(const OverlayLayout& layout) {
  layout_ = layout;
  if (overlay_) place();
}

void OverlayPlacement::place() {
  if (!overlay_) return;
  AppWindow& overlay = *overlay_;
  SizeF size = overlaySize(layout_);
  // On a screen smaller than the overlay it takes the work area at most.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    const SizeI fitted = fitWindowSize(size, {area.width(), area.height()});
    size = {static_cast<double>(fitted.width), static_cast<double>(fitted.height)};
  }
  const QSize qsize(qRound(size.width), qRound(size.height));
  placed_ = QRect(overlay.pos(), qsize);
  overlay.setFixedSize(qsize);
  const auto monitor = primaryLogicalSize();
  if (!monitor) return;
  const PointF at = overlayPosition(layout_, size, *monitor);
  placed_.moveTopLeft(primaryOrigin() + QPoint(qRound(at.x), qRound(at.y)));
  overlay.move(placed_.topLeft());
}

void OverlayPlacement::prepare() {
  if (!overlay_) return;
  place();
  overlay_->hide();
}

bool OverlayPlacement::isOwnPlacement(const AppWindow& window, const char* event, int a, int b) const {
  if (&window != overlay_.data()) return false;
  const bool moved = std::string_view(event) == "window-moved";
  return moved ? QPoint(a, b) == placed_.topLeft() : QSize(a, b) == placed_.size();
}

std::optional<OverlayLayout> OverlayPlacement::keepFreeBounds(QRect frame) {
  if (!layout_.free) return std::nullopt;
  const QPoint origin = primaryOrigin();
  layout_.freePosition =
      PointF{static_cast<double>(frame.x() - origin.x()), static_cast<double>(frame.y() - origin.y())};
  layout_.freeSize = clampFreeSize({static_cast<double>(frame.width()), static_cast<double>(frame.height())});
  return layout_;
}

}  // namespace corvane
