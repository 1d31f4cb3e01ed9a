#include "app/pill_keeper.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "app/ui_call.hpp"

namespace corvane {

PillKeeper::PillKeeper(WindowStacking& stacking, QObject* parent) : QObject(parent), stacking_(stacking) {}

PillKeeper::~PillKeeper() { stop(); }

void PillKeeper::prepare() {
  if (!pill_) return;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize size =
        pill_->frameGeometry().size().isValid() ? pill_->frameGeometry().size() : QSize(110, 48);
    const PointF at = pillStartPosition(
        {static_cast<double>(size.width()), static_cast<double>(size.height())},
        {static_cast<double>(screen->geometry().width()), static_cast<double>(screen->geometry().height())});
    pill_->move(screen->geometry().topLeft() + QPoint(qRound(at.x), qRound(at.y)));
  }
  native_.store(static_cast<uintptr_t>(pill_->winId()));
  hitMode_.store(static_cast<int>(PillHitMode::Idle));
  applyInputRegion();
  pill_->show();
  requestStates();
}

bool PillKeeper::enterState(std::string_view state) {
  hitMode_.store(static_cast<int>(pillHitModeFrom(state)));
  if (!pill_) return false;
  ignoresCursor_ = state != "handsfree";
  applyInputRegion();
  return true;
}

void PillKeeper::setIgnoresCursor(bool ignore) {
  ignoresCursor_ = ignore;
  applyInputRegion();
}

// Click-through everywhere except the capsule band in hands-free.
void PillKeeper::applyInputRegion() {
  const uintptr_t native = native_.load();
  if (!pill_ || !native) return;
  if (ignoresCursor_ || hitMode_.load() != static_cast<int>(PillHitMode::Handsfree)) {
    stacking_.setInputRegion(native, IntRect{});
    return;
  }
  const qreal dpr = pill_->devicePixelRatioF();
  const int w = qRound(pill_->width() * dpr), h = qRound(pill_->height() * dpr);
  if (w <= 0 || h <= 0) {
    stacking_.setInputRegion(native, std::nullopt);
    return;
  }
  const BandRect band = pillBand(w, h);
  stacking_.setInputRegion(
      native, IntRect{band.left, band.top, band.right - band.left + 1, band.bottom - band.top + 1});
}

void PillKeeper::setDisabled(bool disabled) {
  disabled_.store(disabled);
  hitMode_.store(static_cast<int>(PillHitMode::Idle));
  if (!pill_) return;
  applyInputRegion();
  if (disabled) {
    pill_->hide();
  } else {
    restore();
    raise();
  }
}

void PillKeeper::resize(QSize size) {
  if (!pill_) return;
  constexpr int kOwnWidth = 180, kScreenMargin = 16;
  const QRect now = pill_->geometry();
  const int centre2 = 2 * now.x() + now.width();  // twice the centre: exact for odd widths
  QScreen* screen = pill_->screen() ? pill_->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Symmetric room: twice the distance to the nearer edge, less the margins.
  const int room = std::min(centre2 - 2 * area.left(), 2 * (area.right() + 1) - centre2) - 2 * kScreenMargin;
  int width = std::clamp(size.width(), kOwnWidth, std::max(kOwnWidth, room));
  if ((width - now.width()) % 2 != 0) ++width;  // an even change keeps the centre on a pixel
  const QRect target((centre2 - width) / 2, now.y(), width, size.height());
  if (target == now) return;
  // One configure request: lift the fixed size, place, then fix it again.
  pill_->setMinimumSize(0, 0);
  pill_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  pill_->setGeometry(target);
  pill_->setFixedSize(target.size());
  applyInputRegion();
}

void PillKeeper::raise() {
  if (disabled_.load()) return;
  const uintptr_t native = native_.load();
  if (!native) return;
  postToUi(this, [this] { restore(); });
  stacking_.keepAbove(native);
}

void PillKeeper::restore() {
  if (!pill_ || disabled_.load()) return;
  const bool shown = pill_->isMinimized() || !pill_->isVisible();
  if (pill_->isMinimized()) pill_->showNormal();
  if (!pill_->isVisible()) pill_->show();
  if (shown) requestStates();
}

// The window manager forgets a window's states when it is unmapped, and the
// toolkit writes its own on the next map: ask again on every show, once now
// and once the window manager has had time to manage the mapped window.
void PillKeeper::requestStates() {
  const uintptr_t native = native_.load();
  if (!native) return;
  stacking_.skipTaskbar(native);
  stacking_.keepAbove(native);
  QTimer::singleShot(kStateRetryMs, this, [this, native] {
    if (disabled_.load()) return;
    stacking_.skipTaskbar(native);
    stacking_.keepAbove(native);
  });
}

void PillKeeper::keeperLoop() {
  for (;;) {
    {
      std::unique_lock lock(mu_);
      if (cv_.wait_for(lock, std::chrono::milliseconds(1500), [this] { return stopping_.load(); })) return;
    }
    const uintptr_t native = native_.load();
    if (disabled_.load() || !native) continue;
    callOnUi<bool>(
        this,
        [this] {
          restore();
          return true;
        },
        false);
    stacking_.keepAbove(native);
    stacking_.skipTaskbar(native);
    // Where the platform can tell, the next round waits until the desktop
    // changed instead of coming every 1.5 s: an idle program stays asleep.
    stacking_.waitForChange(native);
  }
}

void PillKeeper::start() {
  thread_ = std::thread([this] { keeperLoop(); });
}

void PillKeeper::stop() {
  if (stopping_.exchange(true)) return;
  cv_.notify_all();
  stacking_.wake();
  if (thread_.joinable()) thread_.join();
}

}  // namespace corvane
