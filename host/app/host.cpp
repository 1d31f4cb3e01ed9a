#include "app/host.hpp"

#include <QDir>

#include "app/bridge.hpp"
#include "app/commands/command_table.hpp"
#include "app/ui_call.hpp"
#include "core/json_text.hpp"
#include "core/secure_zero.hpp"
#include "core/whisper_models.hpp"

namespace corvane {
namespace {

class DispatchSink : public KeyEventSink {
 public:
  explicit DispatchSink(HotkeyDispatcher& dispatcher) : dispatcher_(dispatcher) {}
  void onKeyEvent(const RawKeyEvent& event) override { dispatcher_.onKeyEvent(event); }
  void onHotkeyCommand(Feature feature, HotkeyCommand command) override {
    dispatcher_.onCommand(feature, command);
  }

 private:
  HotkeyDispatcher& dispatcher_;
};

// The table's entry for a command the caller may call with these
// arguments; else why not.
Result<const CommandEntry*> checkedEntry(AppWindow& caller, const std::string& name, const Json& args) {
  const CommandEntry* entry = findCommandEntry(name);
  const CommandSpec* spec = findCommand(name);
  if (!entry || !spec) return Error{"command " + name + " not found"};
  if (auto allowed = checkCaller(name, entry->windows, caller.label().toStdString()); !allowed)
    return Error{allowed.error()};
  if (auto checked = checkArguments(*spec, args); !checked) return Error{checked.error()};
  return entry;
}

// The Whisper engine of a model id from the table, over its file in the
// models folder; null for an id the table lacks.
OfflineSpeech::EngineChooser whisperChooser(const QString& modelsDir) {
  return [dir = modelsDir.toStdString()](const std::string& model) -> std::unique_ptr<SpeechEngine> {
    auto info = findWhisperModel(model);
    if (!info) return nullptr;
    return makeWhisperEngine(dir + "/" + whisperModelFile(model), model, info->multilingual);
  };
}

// CORVANE_WHISPER_DIGESTS="id=sha256,id=sha256": the digests of a mirror
// that serves its own builds of the files (and of the tests' generated one).
std::map<std::string, std::string> whisperDigestOverrides() {
  std::map<std::string, std::string> out;
  const QString value = qEnvironmentVariable("CORVANE_WHISPER_DIGESTS");
  for (const QString& pair : value.split(',', Qt::SkipEmptyParts)) {
    const auto parts = pair.split('=');
    if (parts.size() == 2) out[parts[0].trimmed().toStdString()] = parts[1].trimmed().toLower().toStdString();
  }
  return out;
}

}  // namespace

void wipeJson(Json& value) {
  if (value.is_string()) secureZero(value.get_ref<std::string&>());
  if (value.is_object())
    for (auto& [key, item] : value.items())
      if (item.is_string()) secureZero(item.get_ref<std::string&>());
}

void wipeIfOwned(QString& text) {
  if (text.isDetached()) secureZero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
  text.clear();
}

Host::Host(Platform& platform, StoreService& stores, const OriginPolicy& policy, QObject* parent)
    : QObject(parent),
      platform_(platform),
      stores_(stores),
      policy_(policy),
      dispatcher_(*this),
      failedClips_(stores.dataDir()),
      offlineSpeech_(makeSpeechEngine(), std::chrono::minutes(1), nullptr,
                     whisperChooser(QDir(stores.dataDir()).filePath("models"))),
      modelDownloads_(
          stores.dataDir(),
          [this](const Json& progress) { (void)emitTo("main", "local-model-progress", progress); },
          whisperDigestOverrides()),
      mediaPause_(platform.mediaPlayers.get(), stores.dataDir()),
      pill_(*platform.stacking) {}

Host::~Host() {
  {
    // A vault call still running (left behind at exit) posts nothing now.
    std::lock_guard lock(lifeline_->mu);
    lifeline_->host = nullptr;
  }
  stopThreads();
}

void Host::addWindow(AppWindow* window) {
  windows_[window->label()] = window;
  if (window->label() == "overlay") overlay_.setWindow(window);
  if (window->label() == "pill") pill_.setWindow(window);
}

AppWindow* Host::window(const QString& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.data();
}

QString Host::handle(AppWindow& caller, const QString& name, const QString& argsJson) {
  // Checked at call time: a page that navigated elsewhere gets nothing.
  if (!caller.webPage() || !policy_.allows(caller.webPage()->url()))
    return answerText(Error{"command refused: the page is not one of the app's own"});
  QByteArray utf8 = argsJson.toUtf8();
  std::string text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  // Both checks run on the text, before the recursive parts of the JSON
  // library see it. A lone surrogate (a transcript cut inside an emoji) must
  // not fail every later save of the list that holds it.
  if (!jsonDepthWithin(text))
    return answerText(
        Error{"invalid arguments: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"});
  repairLoneSurrogateEscapes(text);
  Json args = Json::parse(text, nullptr, false);
  const std::string command = name.toStdString();
  const CommandSpec* spec = findCommand(command);
  if (spec && spec->secret) {
    // Our copies of a secret argument go as soon as it is parsed.
    secureZero(text);
    secureZero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    wipeIfOwned(const_cast<QString&>(argsJson));
  }
  if (args.is_discarded()) return answerText(Error{"invalid arguments: not JSON"});
  return dispatch(caller, command, std::move(args));
}

QString Host::dispatch(AppWindow& caller, const std::string& name, Json args) {
  const auto refuse = [&](const std::string& why) {
    if (const CommandSpec* spec = findCommand(name); spec && spec->secret) wipeJson(args);
    return answerText(Error{why});
  };
  auto entry = checkedEntry(caller, name, args);
  if (!entry) return refuse(entry.error());
  CommandCall call{*this, caller};
  if (entry.value()->handler) return answerText(entry.value()->handler(call, args));
  if (entry.value()->text) return answerJsonText(entry.value()->text(call, args));
  BridgeObject* bridge = caller.bridge();
  if (!bridge) return refuse("the calling window has no bridge");
  const int id = bridge->reserveReply();
  entry.value()->deferred(call, std::move(args), LaterAnswer(bridge, id));
  return QString::fromStdString(Json{{"pending", id}}.dump());
}

Result<Json> Host::run(AppWindow& caller, const std::string& name, const Json& args) {
  auto entry = checkedEntry(caller, name, args);
  if (!entry) return Error{entry.error()};
  CommandCall call{*this, caller};
  if (entry.value()->text) {
    auto text = entry.value()->text(call, args);
    if (!text) return Error{text.error()};
    return Json::parse(text.value());
  }
  if (!entry.value()->handler) return Error{"command " + name + " answers only through the bridge"};
  return entry.value()->handler(call, args);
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

void Host::preparePill() {
  if (!pill_.window()) return;
  pill_.prepare();
  // Nobody listens yet on the first start; a page reloaded later asks anew.
  (void)emitAll("pill-state", {{"state", "idle"}});
}

void Host::prepareOverlay() { overlay_.prepare(); }

// UI thread (Qt's move and resize events).
void Host::reportGeometry(AppWindow& window, const char* event, int a, int b) {
  if (overlay_.isOwnPlacement(window, event, a, b)) return;
  const bool moved = std::string_view(event) == "window-moved";
  const qreal dpr = window.devicePixelRatioF();
  // A page that is not there yet has no bounds to save.
  (void)emitTo(window.label(), event,
               moved ? Json{{"x", qRound(a * dpr)}, {"y", qRound(b * dpr)}}
                     : Json{{"width", qRound(a * dpr)}, {"height", qRound(b * dpr)}});
}

void Host::startThreads() {
  hookThread_ = std::thread([this] { hookLoop(); });
  pill_.start();
}

void Host::stopThreads() {
  if (stopping_.exchange(true)) return;
  platform_.keyHook->stop();
  pill_.stop();
  if (hookThread_.joinable()) hookThread_.join();
}

// Hook thread: runs until stopThreads().
void Host::hookLoop() {
  DispatchSink sink(dispatcher_);
  platform_.keyHook->setSwallowed(HotkeyDispatcher::swallowedBindings(dispatcher_.hotkeys()));
  platform_.keyHook->run(sink);
}

// Hook thread. Queued, so events reach the page in key order.
void Host::emitToMain(const char* event) {
  const QString name = QString::fromUtf8(event);
  postToUi(this, [this, name] { (void)emitTo("main", name, nullptr); });
}

// Hook thread.
void Host::hideOverlayAndFocusMain() {
  postToUi(this, [this] {
    if (AppWindow* overlay = overlay_.window()) overlay->hide();
    focusMain();
  });
}

}  // namespace corvane
