// The framework facilities the pages use: store files, clipboard, start at
// login, links, window operations and events. All run on the UI thread.
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QWindow>
#include <optional>
#include <utility>

#include "app/bridge.hpp"
#include "app/host.hpp"

namespace corvane {
namespace {

Result<Json> fromStatus(const Status& s) {
  if (!s) return Error{s.error()};
  return Json(nullptr);
}

}  // namespace

Result<Json> Host::runFrameworkCommand(AppWindow& caller, const std::string& name, const Json& args) {
  const auto str = [&](const char* key) { return args[key].get<std::string>(); };
  const Json value = args.contains("value") ? args["value"] : Json(nullptr);

  if (name == "store_load") return fromStatus(stores_.load(str("path")));
  if (name == "store_get") return stores_.get(str("path"), str("key"));
  if (name == "store_set") return fromStatus(stores_.set(str("path"), str("key"), value));
  if (name == "store_splice") {
    // The catalogue let through only whole counts from 0 to 10^15.
    const auto count = [&](const char* key) { return static_cast<size_t>(args[key].get<double>()); };
    // The items may be absent (read as null, which the store refuses); a
    // missing key must not be looked up in a const object.
    Json items = args.contains("items") ? args["items"] : Json(nullptr);
    return fromStatus(stores_.splice(str("path"), str("key"), count("start"), count("deleteCount"),
                                     std::move(items), count("length")));
  }
  if (name == "store_delete") {
    auto removed = stores_.remove(str("path"), str("key"));
    if (!removed) return Error{removed.error()};
    return Json(removed.value());
  }
  if (name == "store_clear") return fromStatus(stores_.clear(str("path")));
  if (name == "store_save") return fromStatus(stores_.save(str("path")));
  if (name == "store_entries") return stores_.entries(str("path"));

  if (name == "clipboard_read_text") {
    const QString text = QGuiApplication::clipboard()->text();
    return text.isNull() ? Json(nullptr) : Json(text.toStdString());
  }
  if (name == "clipboard_write_text") {
    QGuiApplication::clipboard()->setText(QString::fromStdString(str("text")));
    platform_.clipboardReads->reset();
    return Json(nullptr);
  }
  if (name == "clipboard_read_count") {
    // -1: this window system does not tell us about reads.
    return Json(platform_.clipboardReads->reads());
  }

  if (name == "autostart_enable") return fromStatus(platform_.autostart->enable());
  if (name == "autostart_disable") return fromStatus(platform_.autostart->disable());
  if (name == "autostart_is_enabled") {
    auto enabled = platform_.autostart->isEnabled();
    if (!enabled) return Error{enabled.error()};
    return Json(enabled.value());
  }

  if (name == "open_url") {
    const QUrl url(QString::fromStdString(str("url")), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != "http" && scheme != "https" && scheme != "mailto"))
      return Error{"refused to open the address: only http, https and mailto are allowed"};
    if (!openExternally(url)) return Error{"no program could open the address"};
    return Json(nullptr);
  }

  const qreal dpr = caller.devicePixelRatioF();
  if (name == "window_minimize") {
    caller.showMinimized();
    return Json(nullptr);
  }
  if (name == "window_hide") {
    caller.hide();
    return Json(nullptr);
  }
  if (name == "window_show") {
    caller.show();
    return Json(nullptr);
  }
  if (name == "window_set_focus") {
    caller.raise();
    caller.activateWindow();
    return Json(nullptr);
  }
  if (name == "window_inner_size")
    return Json{{"width", qRound(caller.width() * dpr)}, {"height", qRound(caller.height() * dpr)}};
  if (name == "window_outer_position") {
    const QRect frame = caller.frameGeometry();
    return Json{{"x", qRound(frame.x() * dpr)}, {"y", qRound(frame.y() * dpr)}};
  }
  if (name == "window_scale_factor") return Json(dpr);
  if (name == "window_set_size") {
    // Never larger than the work area of the window's screen: a fixed-size
    // window of 99999 × 99999 would be a backing store of tens of gigabytes.
    QScreen* screen = caller.screen() ? caller.screen() : QGuiApplication::primaryScreen();
    if (!screen) return Error{"no screen to fit the window on"};
    const QRect area = screen->availableGeometry();
    const SizeI fitted = fitWindowSize({args["width"].get<double>(), args["height"].get<double>()},
                                       {area.width(), area.height()});
    const QSize size(fitted.width, fitted.height);
    if (&caller == window("pill"))
      resizePill(size);
    else if (caller.settings().resizable)
      caller.resize(size);
    else
      caller.setFixedSize(size);
    return Json(nullptr);
  }
  if (name == "window_start_dragging") {
    QWindow* handle = caller.windowHandle();
    if (!handle || !handle->startSystemMove()) return Error{"the window system refused the drag"};
    return Json(nullptr);
  }
  if (name == "window_set_ignore_cursor_events") {
    const bool ignore = args["ignore"].get<bool>();
    if (&caller == window("pill")) {
      // The pill's input region also follows its hit mode.
      pillIgnoresCursor_ = ignore;
      applyPillInputRegion();
      return Json(nullptr);
    }
    platform_.stacking->setInputRegion(static_cast<uintptr_t>(caller.winId()),
                                       ignore ? std::optional<IntRect>(IntRect{}) : std::nullopt);
    return Json(nullptr);
  }

  if (name == "emit" || name == "emit_to") {
    const std::string target = name == "emit_to" ? str("target") : std::string();
    if (name == "emit_to" && target.empty()) return Error{"emit_to needs a window label"};
    // Only the page events, each from its senders to its receivers.
    const auto receivers = pageEventReceivers(str("event"), caller.label().toStdString(), target);
    if (!receivers) return Error{receivers.error()};
    const QString event = QString::fromStdString(str("event"));
    const Json payload = args.contains("payload") ? args["payload"] : Json(nullptr);
    std::string failed;
    for (const char* label : {"main", "overlay", "pill"}) {
      if ((receivers.value() & windowBit(label)) == 0) continue;
      if (auto sent = emitTo(label, event, payload); !sent && failed.empty()) failed = sent.error();
    }
    if (!failed.empty()) return Error{failed};
    return Json(nullptr);
  }
  return Error{"command " + name + " not found"};
}

QString Host::deferStoreSave(AppWindow& caller, const CommandSpec& entry, const Json& args) {
  const auto text = [](const Json& reply) {
    return QString::fromStdString(reply.dump(-1, ' ', false, Json::error_handler_t::replace));
  };
  auto checked = deferralBridge(caller, entry, args);
  if (!checked) return text(Json{{"err", checked.error()}});
  BridgeObject* bridge = checked.value();
  const int id = bridge->reserveReply();
  stores_.saveInBackground(args["path"].get<std::string>(), [bridge = QPointer<BridgeObject>(bridge), id,
                                                             text](const Status& saved) {
    if (!bridge) return;
    bridge->answerLater(id, text(saved ? Json{{"ok", nullptr}} : Json{{"err", saved.error()}}));
  });
  return text(Json{{"pending", id}});
}

}  // namespace corvane
