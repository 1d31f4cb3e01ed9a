#include <QApplication>
#include <QScreen>
#include <chrono>
#include <thread>

#include "app/bridge.hpp"
#include "app/host.hpp"
#include "core/app_config.hpp"
#include "core/commands.hpp"
#include "core/injection.hpp"
#include "core/json_text.hpp"
#include "core/secure_zero.hpp"

namespace corvane {
namespace {

Json fromActiveApp(const ActiveApp& app) { return {{"exe", app.exe}, {"title", app.title}}; }

// Only role and content of each message cross over to the overlay.
Json chatMessages(const Json& messages) {
  Json out = Json::array();
  for (const auto& m : messages) out.push_back({{"role", m["role"]}, {"content", m["content"]}});
  return out;
}

}  // namespace

Host::Host(Platform& platform, StoreService& stores, const OriginPolicy& policy, QObject* parent)
    : QObject(parent),
      platform_(platform),
      stores_(stores),
      policy_(policy),
      dispatcher_(*this),
      failedClips_(stores.dataDir()),
      offlineSpeech_(makeSpeechEngine()) {}

Host::~Host() {
  {
    // A vault call still running (left behind at exit) posts nothing now.
    std::lock_guard lock(liveness_->mu);
    liveness_->host = nullptr;
  }
  stopThreads();
}

void Host::addWindow(AppWindow* window) {
  windows_[window->label()] = window;
  // The keyboard hook reads this flag on Escape instead of asking the UI
  // thread: a hook that waits risks being dropped by the system.
  if (window->label() == "overlay") {
    overlayShown_.store(window->isVisible());
    window->onVisibilityChanged = [this](bool shown) { overlayShown_.store(shown); };
  }
}

AppWindow* Host::window(const QString& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.data();
}

QString Host::handle(AppWindow& caller, const QString& name, const QString& argsJson) {
  const auto answer = [](const Result<Json>& r) {
    const Json reply = r.ok() ? Json{{"ok", r.value()}} : Json{{"err", r.error()}};
    return QString::fromStdString(reply.dump(-1, ' ', false, Json::error_handler_t::replace));
  };
  // Checked at call time: a page that navigated elsewhere gets nothing.
  if (!caller.webPage() || !policy_.allows(caller.webPage()->url()))
    return answer(Error{"command refused: the page is not one of the app's own"});
  QByteArray utf8 = argsJson.toUtf8();
  std::string text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  // Both checks run on the text, before the recursive parts of the JSON
  // library see it. A lone surrogate (a transcript cut inside an emoji) must
  // not fail every later save of the list that holds it.
  if (!jsonDepthWithin(text))
    return answer(
        Error{"invalid arguments: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"});
  repairLoneSurrogateEscapes(text);
  Json args = Json::parse(text, nullptr, false);
  const std::string command = name.toStdString();
  const CommandSpec* entry = findCommand(command);
  if (entry && entry->secret) {
    // Our copies of a secret argument go as soon as it is parsed.
    secureZero(text);
    secureZero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    wipeIfOwned(const_cast<QString&>(argsJson));
  }
  if (args.is_discarded()) return answer(Error{"invalid arguments: not JSON"});
  if (entry && isVaultCommand(command)) return deferVaultCommand(caller, *entry, std::move(args));
  if (entry && command == "store_save") return deferStoreSave(caller, *entry, args);
  if (entry && isDeferredSpeechCommand(command)) return deferSpeechCommand(caller, *entry, std::move(args));
  if (entry && isClipReadCommand(command)) return deferClipRead(caller, *entry, args);
  return answer(run(caller, command, args));
}

Result<Json> Host::run(AppWindow& caller, const std::string& name, const Json& args) {
  const CommandSpec* entry = findCommand(name);
  if (!entry) return Error{"command " + name + " not found"};
  if (auto allowed = checkCaller(*entry, caller.label().toStdString()); !allowed)
    return Error{allowed.error()};
  if (auto checked = checkArguments(*entry, args); !checked) return Error{checked.error()};
  return entry->program ? runProgramCommand(caller, name, args) : runFrameworkCommand(caller, name, args);
}

Status Host::emitTo(const QString& label, const QString& event, const Json& payload) {
  const QString text = QString::fromStdString(payload.dump(-1, ' ', false, Json::error_handler_t::replace));
  if (!label.isEmpty()) {
    AppWindow* w = window(label);
    if (!w || !w->bridge()) return Error{"window " + label.toStdString() + " not found"};
    // The bridge gives nothing to a page off the app's origins.
    if (!w->bridge()->deliver(event, text)) return Error{"cannot reach the page of " + label.toStdString()};
    return okStatus();
  }
  // Every window that can take the event gets it, whichever failed before.
  std::string failed;
  for (const auto& [l, w] : windows_) {
    if (!w || !w->bridge()) continue;
    if (!w->bridge()->deliver(event, text) && failed.empty())
      failed = "cannot reach the page of " + l.toStdString();
  }
  if (!failed.empty()) return Error{failed};
  return okStatus();
}

Status Host::emitAll(const QString& event, const Json& payload) { return emitTo({}, event, payload); }

void Host::revealMainWindow() {
  AppWindow* main = window("main");
  if (!main) return;
  main->show();
  if (main->isMinimized()) main->showNormal();
  main->raise();
  main->activateWindow();
}

void Host::focusMain() {
  AppWindow* main = window("main");
  if (main && main->isVisible() && !main->isMinimized()) {
    main->raise();
    main->activateWindow();
  }
}

Result<Json> Host::simulate(const std::vector<std::vector<KeyStroke>>& batches) {
  for (std::size_t i = 0; i < batches.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (auto sent = platform_.keyInjector->send(batches[i]); !sent) return Error{"SendInput failed"};
  }
  return Json(nullptr);
}

Result<Json> Host::runProgramCommand(AppWindow& caller, const std::string& name, const Json& args) {
  if (name == "simulate_copy" || name == "simulate_paste" || name == "simulate_paste_plain") {
    // A terminal target takes Shift with both shortcuts where the platform's
    // terminals need it; elsewhere the argument changes nothing.
    const bool shifted = args.is_object() && args.value("terminal", false) &&
                         platform_.keyInjector->terminalsUseShiftedShortcuts();
    if (name == "simulate_copy")
      return shifted ? simulate({copyShiftedPressStrokes(), copyShiftedReleaseStrokes()})
                     : simulate({copyPressStrokes(), copyReleaseStrokes()});
    // Only the application the paste goes to counts as having read our text.
    platform_.clipboardReads->takePasteTarget();
    return simulate({name == "simulate_paste" && !shifted ? pasteStrokes() : pastePlainStrokes()});
  }
  if (name == "get_active_app") return fromActiveApp(platform_.foreground->probe());
  if (name == "set_hotkeys") {
    const AppHotkeys hotkeys = hotkeysFromJson(args["hotkeys"]);
    dispatcher_.setHotkeys(hotkeys);
    platform_.keyHook->setSwallowed(HotkeyDispatcher::swallowedBindings(hotkeys));
    return Json(nullptr);
  }
  if (name.starts_with("secret_")) return runVaultCommand(*platform_.credentials, name, args);
  if (name.starts_with("failed_clip_")) return failedClipCommand(name, args);
  if (name.starts_with("local_stt_")) return speechCommand(name);
  if (name == "wipe_data_folder") return wipeData();
  if (name == "set_custom_api_origin") {
    auto origin = customApiOrigin(args["origin"].get<std::string>());
    if (!origin) return Error{origin.error()};
    if (onCustomApiOrigin) onCustomApiOrigin(origin.value());
    return Json(nullptr);
  }
  if (name == "show_overlay") {
    AppWindow* overlay = window("overlay");
    if (!overlay) return Error{"overlay window not found"};
    placeOverlay(*overlay);
    if (auto e = emitAll("overlay-drag-enabled", layout_.free); !e) return Error{e.error()};
    overlay->show();
    platform_.stacking->skipTaskbar(static_cast<uintptr_t>(overlay->winId()));
    overlay->raise();
    overlay->activateWindow();
    return Json(nullptr);
  }
  if (name == "hide_overlay") {
    AppWindow* overlay = window("overlay");
    if (!overlay) return Error{"overlay window not found"};
    overlay->hide();
    focusMain();
    return Json(nullptr);
  }
  if (name == "is_overlay_free") return Json(layout_.free);
  if (name == "set_overlay_layout") return setOverlayLayout(args);
  if (name == "save_overlay_free_bounds") return saveOverlayFreeBounds(caller);
  if (name == "overlay_append_token" || name == "overlay_stream_end" || name == "overlay_sync_chat") {
    if (!window("overlay")) return Error{"overlay window not found"};
    Status sent = name == "overlay_append_token" ? emitAll("append-token", args["token"])
                  : name == "overlay_stream_end"
                      ? emitAll("stream-end", nullptr)
                      : emitAll("sync-chat", {{"continuous", args["continuous"]},
                                              {"messages", chatMessages(args["messages"])}});
    if (!sent) return Error{sent.error()};
    return Json(nullptr);
  }
  return pillCommand(name, args);
}

}  // namespace corvane
