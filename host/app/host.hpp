#pragma once
// The host: owns the window set, answers every command through the command
// table (commands/command_table.hpp) and sends the host's events. Lives on
// the UI thread; the key hook thread reaches it only through the
// HotkeyActions it implements, which never wait for the UI thread. The
// pill's keeping and the overlay's placement are classes of their own.
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/app_window.hpp"
#include "app/failed_clips.hpp"
#include "app/media_pause.hpp"
#include "app/model_downloads.hpp"
#include "app/offline_speech.hpp"
#include "app/overlay_placement.hpp"
#include "app/pill_keeper.hpp"
#include "app/serial_worker.hpp"
#include "app/store_service.hpp"
#include "core/hotkey_dispatch.hpp"
#include "core/result.hpp"
#include "platform/platform.hpp"

namespace corvane {

using Json = nlohmann::json;

// Zeroes a string's buffer when this is its only holder (a shared buffer is
// someone else's copy too), then empties it.
void wipeIfOwned(QString& text);
// Zeroes the strings of a flat value (an argument object or an answer).
void wipeJson(Json& value);

// What a worker's job (vault, clip reader) reaches once its call returns:
// the host while it lives, null after. Lock `mu` while using `host`.
struct HostLifeline {
  explicit HostLifeline(QObject* h) : host(h) {}
  std::mutex mu;
  QObject* host;
};

class Host : public QObject, public HotkeyActions {
 public:
  Host(Platform& platform, StoreService& stores, const OriginPolicy& policy, QObject* parent = nullptr);
  ~Host() override;

  // The overlay and the pill go to their keepers too.
  void addWindow(AppWindow* window);
  AppWindow* window(const QString& label) const;

  // The bridge entry point, UI thread: the caller's origin, the argument
  // text's shape, then dispatch().
  QString handle(AppWindow& caller, const QString& name, const QString& argsJson);
  // The command table's lookup, the caller's window and the arguments
  // checked, then the handler: the answer text {"ok": …} or {"err": …}, or
  // {"pending": id} for a deferred command, whose answer follows on the
  // caller's bridge.
  QString dispatch(AppWindow& caller, const std::string& name, Json args);
  // The same for a command that answers at once.
  Result<Json> run(AppWindow& caller, const std::string& name, const Json& args);

  // Events. An empty label means every window.
  Status emitTo(const QString& label, const QString& event, const Json& payload);
  Status emitAll(const QString& event, const Json& payload);

  void revealMainWindow();
  // Raises the main window when it is on screen (after the overlay hid).
  void focusMain();

  // Start-up: the pill shown, the overlay placed and hidden; then the
  // hotkeys go live and the background threads start.
  void preparePill();
  void prepareOverlay();
  void enableHotkeys() { appReady_.store(true); }
  void startThreads();
  void stopThreads();

  // Tells a window's page that it was moved or resized ("window-moved",
  // "window-resized", physical pixels). The overlay's own placement by the
  // host is not reported: the page saves the bounds after the user's moves.
  void reportGeometry(AppWindow& window, const char* event, int a, int b);

  // HotkeyActions (hook thread).
  bool appReady() override { return appReady_.load(); }
  void emitToMain(const char* event) override;
  bool overlayVisible() override { return overlay_.shown(); }
  void hideOverlayAndFocusMain() override;
  void raisePill() override { pill_.raise(); }

  // What the command handlers work with.
  Platform& platform() { return platform_; }
  StoreService& stores() { return stores_; }
  FailedClips& failedClips() { return failedClips_; }
  OfflineSpeech& offlineSpeech() { return offlineSpeech_; }
  ModelDownloads& modelDownloads() { return modelDownloads_; }
  MediaPause& mediaPause() { return mediaPause_; }
  HotkeyDispatcher& dispatcher() { return dispatcher_; }
  OverlayPlacement& overlay() { return overlay_; }
  PillKeeper& pill() { return pill_; }
  // The vault's calls, one at a time off the UI thread (a Secret Service
  // that never answers stalls only the vault).
  SerialWorker& vault() { return vault_; }
  // Reads of kept clips (up to 36 MiB each), off the UI thread.
  SerialWorker& clipReader() { return clipReader_; }
  const std::shared_ptr<HostLifeline>& lifeline() const { return lifeline_; }

  // Set by the composition root: takes the custom server's checked origin
  // for the connector page's policy (set_custom_api_origin). UI thread.
  std::function<void(const std::string&)> onCustomApiOrigin;

 private:
  void hookLoop();

  Platform& platform_;
  StoreService& stores_;
  const OriginPolicy& policy_;
  std::map<QString, QPointer<AppWindow>> windows_;
  HotkeyDispatcher dispatcher_;
  std::atomic<bool> appReady_{false};
  FailedClips failedClips_;
  OfflineSpeech offlineSpeech_;
  ModelDownloads modelDownloads_;
  MediaPause mediaPause_;
  OverlayPlacement overlay_;
  PillKeeper pill_;

  std::shared_ptr<HostLifeline> lifeline_ = std::make_shared<HostLifeline>(this);
  SerialWorker vault_;
  SerialWorker clipReader_;

  std::atomic<bool> stopping_{false};
  std::thread hookThread_;
};

}  // namespace corvane
