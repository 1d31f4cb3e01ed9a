// Overlay placement, the pill's state, input region and stacking, and the
// pill keeper thread.
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "app/host.hpp"
#include "app/ui_call.hpp"

namespace corvane {

std::optional<SizeF> Host::primaryLogicalSize() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  // Qt geometry is already logical (physical ÷ scale factor).
  return SizeF{static_cast<double>(screen->geometry().width()),
               static_cast<double>(screen->geometry().height())};
}

void Host::placeOverlay(AppWindow& overlay) {
  SizeF size = overlaySize(layout_);
  // On a screen smaller than the overlay it takes the work area at most.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    const SizeI fitted = fitWindowSize(size, {area.width(), area.height()});
    size = {static_cast<double>(fitted.width), static_cast<double>(fitted.height)};
  }
  const QSize qsize(qRound(size.width), qRound(size.height));
  overlayPlaced_ = QRect(overlay.pos(), qsize);
  overlay.setFixedSize(qsize);
  const auto monitor = primaryLogicalSize();
  if (!monitor) return;
  const PointF at = overlayPosition(layout_, size, *monitor);
  const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();
  overlayPlaced_.moveTopLeft(origin + QPoint(qRound(at.x), qRound(at.y)));
  overlay.move(overlayPlaced_.topLeft());
}

// UI thread (Qt's move and resize events).
void Host::reportGeometry(AppWindow& window, const char* event, int a, int b) {
  const bool moved = std::string_view(event) == "window-moved";
  if (&window == this->window("overlay") &&
      (moved ? QPoint(a, b) == overlayPlaced_.topLeft() : QSize(a, b) == overlayPlaced_.size()))
    return;
  const qreal dpr = window.devicePixelRatioF();
  emitTo(window.label(), event,
         moved ? Json{{"x", qRound(a * dpr)}, {"y", qRound(b * dpr)}}
               : Json{{"width", qRound(a * dpr)}, {"height", qRound(b * dpr)}});
}

Result<Json> Host::setOverlayLayout(const Json& args) {
  const std::string raw = args["position"].get<std::string>();
  const auto position = parseOverlayPosition(raw);
  if (!position) return Error{"invalid overlay position: " + raw};
  const auto number = [&](const char* key) -> std::optional<double> {
    if (!args.contains(key) || args[key].is_null()) return std::nullopt;
    return args[key].get<double>();
  };
  layout_.position = *position;
  layout_.free = args["free"].get<bool>();
  const auto x = number("x"), y = number("y"), w = number("width"), h = number("height");
  layout_.freePosition = x && y ? std::optional<PointF>(PointF{*x, *y}) : std::nullopt;
  layout_.freeSize = w && h ? std::optional<SizeF>(SizeF{*w, *h}) : std::nullopt;
  if (AppWindow* overlay = window("overlay")) {
    placeOverlay(*overlay);
    if (auto e = emitAll("overlay-drag-enabled", layout_.free); !e) return Error{e.error()};
  }
  return Json(nullptr);
}

Result<Json> Host::saveOverlayFreeBounds(AppWindow& caller) {
  if (!layout_.free) return Json(nullptr);
  const QRect frame = caller.frameGeometry();  // logical: outer ÷ scale factor
  const QPoint origin =
      QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().topLeft() : QPoint();
  layout_.freePosition =
      PointF{static_cast<double>(frame.x() - origin.x()), static_cast<double>(frame.y() - origin.y())};
  layout_.freeSize = clampFreeSize({static_cast<double>(frame.width()), static_cast<double>(frame.height())});
  emitAll("overlay-free-bounds-changed", {{"x", layout_.freePosition->x},
                                          {"y", layout_.freePosition->y},
                                          {"width", layout_.freeSize->width},
                                          {"height", layout_.freeSize->height}});
  return Json(nullptr);
}

void Host::setPillHitMode(std::string_view state) {
  pillHitMode_.store(static_cast<int>(pillHitModeFrom(state)));
  applyPillInputRegion();
}

// Click-through everywhere except the capsule band in hands-free. Runs on
// the UI thread (it reads the window's size).
void Host::applyPillInputRegion() {
  AppWindow* pill = window("pill");
  const uintptr_t native = pillNativeWindow_.load();
  if (!pill || !native) return;
  if (pillIgnoresCursor_ || pillHitMode_.load() != static_cast<int>(PillHitMode::Handsfree)) {
    platform_.stacking->setInputRegion(native, IntRect{});
    return;
  }
  const qreal dpr = pill->devicePixelRatioF();
  const int w = qRound(pill->width() * dpr), h = qRound(pill->height() * dpr);
  if (w <= 0 || h <= 0) {
    platform_.stacking->setInputRegion(native, std::nullopt);
    return;
  }
  const BandRect band = pillBand(w, h);
  platform_.stacking->setInputRegion(
      native, IntRect{band.left, band.top, band.right - band.left + 1, band.bottom - band.top + 1});
}

void Host::resizePill(QSize size) {
  AppWindow* pill = window("pill");
  if (!pill) return;
  constexpr int kOwnWidth = 180, kScreenMargin = 16;
  const QRect now = pill->geometry();
  const int centre2 = 2 * now.x() + now.width();  // twice the centre: exact for odd widths
  QScreen* screen = pill->screen() ? pill->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Symmetric room: twice the distance to the nearer edge, less the margins.
  const int room = std::min(centre2 - 2 * area.left(), 2 * (area.right() + 1) - centre2) - 2 * kScreenMargin;
  int width = std::clamp(size.width(), kOwnWidth, std::max(kOwnWidth, room));
  if ((width - now.width()) % 2 != 0) ++width;  // an even change keeps the centre on a pixel
  const QRect target((centre2 - width) / 2, now.y(), width, size.height());
  if (target == now) return;
  // One configure request: lift the fixed size, place, then fix it again.
  pill->setMinimumSize(0, 0);
  pill->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  pill->setGeometry(target);
  pill->setFixedSize(target.size());
  applyPillInputRegion();
}

// Any thread. Window operations go to the UI thread; the stacking call uses
// the platform's own connection.
void Host::raisePill() {
  if (pillDisabled_.load()) return;
  const uintptr_t native = pillNativeWindow_.load();
  if (!native) return;
  postToUi(this, [this] { restorePill(); });
  platform_.stacking->keepAbove(native);
}

void Host::restorePill() {
  AppWindow* pill = window("pill");
  if (!pill || pillDisabled_.load()) return;
  const bool shown = pill->isMinimized() || !pill->isVisible();
  if (pill->isMinimized()) pill->showNormal();
  if (!pill->isVisible()) pill->show();
  if (shown) requestPillStates();
}

// The window manager forgets a window's states when it is unmapped, and the
// toolkit writes its own on the next map: ask again on every show, once now
// and once the window manager has had time to manage the mapped window.
void Host::requestPillStates() {
  const uintptr_t native = pillNativeWindow_.load();
  if (!native) return;
  platform_.stacking->skipTaskbar(native);
  platform_.stacking->keepAbove(native);
  QTimer::singleShot(kPillStateRetryMs, this, [this, native] {
    if (pillDisabled_.load()) return;
    platform_.stacking->skipTaskbar(native);
    platform_.stacking->keepAbove(native);
  });
}

Result<Json> Host::pillCommand(const std::string& name, const Json& args) {
  if (name == "ensure_pill_visible") {
    raisePill();
    return Json(nullptr);
  }
  if (name == "set_pill_disabled") {
    const bool disabled = args["disabled"].get<bool>();
    pillDisabled_.store(disabled);
    pillHitMode_.store(static_cast<int>(PillHitMode::Idle));
    if (AppWindow* pill = window("pill")) {
      applyPillInputRegion();
      if (disabled) {
        pill->hide();
      } else {
        restorePill();
        raisePill();
        emitAll("pill-state", {{"state", "idle"}});
        emitAll("pill-recording", {{"recording", false}});
      }
    }
    return Json(nullptr);
  }
  std::string state;
  if (name == "show_recording_pill")
    state = "recording";
  else if (name == "hide_recording_pill")
    state = "processing";
  else if (name == "set_pill_state")
    state = args["state"].get<std::string>();
  else
    return Error{"command " + name + " not found"};

  pillHitMode_.store(static_cast<int>(pillHitModeFrom(state)));
  if (!window("pill")) return Error{"pill window not found"};
  pillIgnoresCursor_ = state != "handsfree";
  applyPillInputRegion();
  emitAll("pill-state", {{"state", state}});
  if (name == "show_recording_pill") {
    emitAll("pill-recording", {{"recording", true}});
    emitAll("pill-visibility", true);
  } else if (name == "hide_recording_pill") {
    emitAll("pill-recording", {{"recording", false}});
    emitAll("pill-visibility", {{"state", "processing"}});
  }
  return Json(nullptr);
}

void Host::preparePill() {
  AppWindow* pill = window("pill");
  if (!pill) return;
  if (const auto monitor = primaryLogicalSize()) {
    const QSize size = pill->frameGeometry().size().isValid() ? pill->frameGeometry().size() : QSize(110, 48);
    const PointF at =
        pillStartPosition({static_cast<double>(size.width()), static_cast<double>(size.height())}, *monitor);
    const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();
    pill->move(origin + QPoint(qRound(at.x), qRound(at.y)));
  }
  pillNativeWindow_.store(static_cast<uintptr_t>(pill->winId()));
  pillHitMode_.store(static_cast<int>(PillHitMode::Idle));
  applyPillInputRegion();
  pill->show();
  requestPillStates();
  emitAll("pill-state", {{"state", "idle"}});
}

void Host::prepareOverlay() {
  AppWindow* overlay = window("overlay");
  if (!overlay) return;
  placeOverlay(*overlay);
  overlay->hide();
}

void Host::pillKeeperLoop() {
  for (;;) {
    {
      std::unique_lock lock(keeperMu_);
      if (keeperCv_.wait_for(lock, std::chrono::milliseconds(1500), [this] { return stopping_.load(); }))
        return;
    }
    const uintptr_t native = pillNativeWindow_.load();
    if (pillDisabled_.load() || !native) continue;
    callOnUi<bool>(
        this,
        [this] {
          restorePill();
          return true;
        },
        false);
    platform_.stacking->keepAbove(native);
    platform_.stacking->skipTaskbar(native);
    // Where the platform can tell, the next round waits until the desktop
    // changed instead of coming every 1.5 s: an idle program stays asleep.
    platform_.stacking->waitForChange(native);
  }
}

void Host::startThreads() {
  hookThread_ = std::thread([this] { hookLoop(); });
  keeperThread_ = std::thread([this] { pillKeeperLoop(); });
}

void Host::stopThreads() {
  if (stopping_.exchange(true)) return;
  platform_.keyHook->stop();
  keeperCv_.notify_all();
  platform_.stacking->wake();
  if (hookThread_.joinable()) hookThread_.join();
  if (keeperThread_.joinable()) keeperThread_.join();
}

}  // namespace corvane
