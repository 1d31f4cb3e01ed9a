// Operations a page performs on its own window (the calling window). Sizes
// and positions go to the page in physical pixels. UI thread.
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "app/commands/handlers.hpp"
#include "app/host.hpp"

namespace corvane::commands {

Result<Json> windowMinimize(CommandCall& call, const Json&) {
  call.caller.showMinimized();
  return Json(nullptr);
}

Result<Json> windowHide(CommandCall& call, const Json&) {
  call.caller.hide();
  return Json(nullptr);
}

Result<Json> windowShow(CommandCall& call, const Json&) {
  call.caller.show();
  return Json(nullptr);
}

Result<Json> windowSetFocus(CommandCall& call, const Json&) {
  call.caller.raise();
  call.caller.activateWindow();
  return Json(nullptr);
}

Result<Json> windowInnerSize(CommandCall& call, const Json&) {
  const qreal dpr = call.caller.devicePixelRatioF();
  return Json{{"width", qRound(call.caller.width() * dpr)}, {"height", qRound(call.caller.height() * dpr)}};
}

Result<Json> windowOuterPosition(CommandCall& call, const Json&) {
  const qreal dpr = call.caller.devicePixelRatioF();
  const QRect frame = call.caller.frameGeometry();
  return Json{{"x", qRound(frame.x() * dpr)}, {"y", qRound(frame.y() * dpr)}};
}

Result<Json> windowScaleFactor(CommandCall& call, const Json&) {
  return Json(call.caller.devicePixelRatioF());
}

Result<Json> windowSetSize(CommandCall& call, const Json& args) {
  AppWindow& caller = call.caller;
  // Never larger than the work area of the window's screen: a fixed-size
  // window of 99999 × 99999 would be a backing store of tens of gigabytes.
  QScreen* screen = caller.screen() ? caller.screen() : QGuiApplication::primaryScreen();
  if (!screen) return Error{"no screen to fit the window on"};
  const QRect area = screen->availableGeometry();
  const SizeI fitted = fitWindowSize({args["width"].get<double>(), args["height"].get<double>()},
                                     {area.width(), area.height()});
  const QSize size(fitted.width, fitted.height);
  if (&caller == call.host.pill().window())
    call.host.pill().resize(size);
  else if (caller.settings().resizable)
    caller.resize(size);
  else
    caller.setFixedSize(size);
  return Json(nullptr);
}

Result<Json> windowStartDragging(CommandCall& call, const Json&) {
  QWindow* handle = call.caller.windowHandle();
  if (!handle || !handle->startSystemMove()) return Error{"the window system refused the drag"};
  return Json(nullptr);
}

Result<Json> windowSetIgnoreCursorEvents(CommandCall& call, const Json& args) {
  const bool ignore = args["ignore"].get<bool>();
  // The pill's input region also follows its hit mode.
  if (&call.caller == call.host.pill().window()) {
    call.host.pill().setIgnoresCursor(ignore);
    return Json(nullptr);
  }
  call.host.platform().stacking->setInputRegion(static_cast<uintptr_t>(call.caller.winId()),
                                                ignore ? std::optional<IntRect>(IntRect{}) : std::nullopt);
  return Json(nullptr);
}

}  // namespace corvane::commands
