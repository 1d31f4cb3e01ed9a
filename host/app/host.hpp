#pragma once
// The host: owns the window set and answers every command. Lives on the UI
// thread; the hook and pill keeper threads reach it only through ui_call.hpp.
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/app_window.hpp"
#include "app/failed_clips.hpp"
#include "app/offline_speech.hpp"
#include "app/serial_worker.hpp"
#include "app/store_service.hpp"
#include "core/app_config.hpp"
#include "core/commands.hpp"
#include "core/geometry.hpp"
#include "core/hotkey_dispatch.hpp"
#include "core/result.hpp"
#include "platform/platform.hpp"

namespace corvane {

using Json = nlohmann::json;

// Zeroes a string's buffer when this is its only holder (a shared buffer is
// someone else's copy too), then empties it.
void wipeIfOwned(QString& text);

class Host : public QObject, public HotkeyActions {
 public:
  Host(Platform& platform, StoreService& stores, const OriginPolicy& policy, QObject* parent = nullptr);
  ~Host() override;

  void addWindow(AppWindow* window);
  AppWindow* window(const QString& label) const;
  const std::map<QString, QPointer<AppWindow>>& windows() const { return windows_; }

  // The bridge entry point: argument checks, then the command, on the UI thread.
  QString handle(AppWindow& caller, const QString& name, const QString& argsJson);
  Result<Json> run(AppWindow& caller, const std::string& name, const Json& args);

  // Events. An empty label means every window.
  Status emitTo(const QString& label, const QString& event, const Json& payload);
  Status emitAll(const QString& event, const Json& payload);

  void revealMainWindow();

  // Setup steps for the pill and overlay, then the background threads.
  void preparePill();
  void prepareOverlay();
  void startThreads();
  void stopThreads();
  void storeAppHandle() { appReady_.store(true); }

  // Overlay and pill control.
  void placeOverlay(AppWindow& overlay);
  // Tells a window's page that it was moved or resized ("window-moved",
  // "window-resized", physical pixels). The overlay's own placement by the
  // host is not reported: the page saves the bounds after the user's moves.
  void reportGeometry(AppWindow& window, const char* event, int a, int b);
  void raisePill();
  void setPillHitMode(std::string_view state);
  // Hands the pill's input region to the window system from the hit mode.
  void applyPillInputRegion();
  // Resizes the pill around its horizontal centre (the capsule stays put),
  // never narrower than its own width nor wider than its work area less a
  // margin either side; the input region follows. UI thread.
  void resizePill(QSize size);

  // HotkeyActions (hook thread).
  bool appReady() override { return appReady_.load(); }
  void emitToMain(const char* event) override;
  bool overlayVisible() override;
  void hideOverlayAndFocusMain() override;

  HotkeyDispatcher& dispatcher() { return dispatcher_; }

  // Set by the composition root: takes the custom server's checked origin
  // for the connector page's policy (set_custom_api_origin). UI thread.
  std::function<void(const std::string&)> onCustomApiOrigin;

 private:
  // Vault commands run on the vault thread (a SerialWorker): the call
  // answers {"pending": id} at once, the answer follows on the bridge.
  static bool isVaultCommand(std::string_view name) { return name.starts_with("secret_"); }
  QString deferVaultCommand(AppWindow& caller, const CommandSpec& entry, Json args);
  // The caller's bridge for a deferred answer, once the caller and the
  // arguments passed the catalogue's checks; else why not.
  Result<BridgeObject*> deferralBridge(AppWindow& caller, const CommandSpec& entry, const Json& args);
  static Result<Json> runVaultCommand(CredentialStore& store, const std::string& name, const Json& args);
  // store_save from a page answers the same way, once its file is written
  // on the store's writer thread.
  QString deferStoreSave(AppWindow& caller, const CommandSpec& entry, const Json& args);
  // Offline transcription: loading and transcribing answer later, like the vault.
  static bool isDeferredSpeechCommand(std::string_view name) {
    return name == "local_stt_load" || name == "local_stt_transcribe";
  }
  QString deferSpeechCommand(AppWindow& caller, const CommandSpec& entry, Json args);
  Result<Json> speechCommand(const std::string& name);
  Result<Json> runProgramCommand(AppWindow& caller, const std::string& name, const Json& args);
  Result<Json> runFrameworkCommand(AppWindow& caller, const std::string& name, const Json& args);
  Result<Json> simulate(const std::vector<std::vector<KeyStroke>>& batches);
  Result<Json> setOverlayLayout(const Json& args);
  Result<Json> saveOverlayFreeBounds(AppWindow& caller);
  Result<Json> pillCommand(const std::string& name, const Json& args);
  Result<Json> failedClipCommand(const std::string& name, const Json& args);
  // failed_clip_list and failed_clip_read read files of up to 36 MiB each:
  // they run on the clip reader thread and answer like the vault commands.
  static bool isClipReadCommand(std::string_view name) {
    return name == "failed_clip_list" || name == "failed_clip_read";
  }
  QString deferClipRead(AppWindow& caller, const CommandSpec& entry, const Json& args);
  // Everything the program wrote in the data folder goes, open stores
  // included (the user wipes all data).
  Result<Json> wipeData();
  void focusMain();
  void pillKeeperLoop();
  // UI thread: shows the pill again if something hid or minimised it.
  void restorePill();
  void requestPillStates();
  static constexpr int kPillStateRetryMs = 250;
  void hookLoop();
  std::optional<SizeF> primaryLogicalSize() const;

  Platform& platform_;
  StoreService& stores_;
  const OriginPolicy& policy_;
  std::map<QString, QPointer<AppWindow>> windows_;
  HotkeyDispatcher dispatcher_;
  std::atomic<bool> appReady_{false};
  FailedClips failedClips_;
  OfflineSpeech offlineSpeech_;

  // Overlay layout: read and written on the UI thread only.
  OverlayLayout layout_;
  // Where placeOverlay last put the overlay (logical), to tell its own moves
  // from the user's.
  QRect overlayPlaced_;
  // Pill state shared with the hook and keeper threads.
  std::atomic<bool> overlayShown_{false};  // the overlay window is visible
  std::atomic<bool> pillDisabled_{false};
  std::atomic<int> pillHitMode_{static_cast<int>(PillHitMode::Idle)};
  std::atomic<uintptr_t> pillNativeWindow_{0};
  // The pill lets the pointer through unless the page asked for input and
  // the pill is in hands-free; then only the capsule band takes clicks.
  bool pillIgnoresCursor_ = true;

  // What a vault job reaches once its call returns; null once the host is gone.
  struct Liveness {
    explicit Liveness(Host* h) : host(h) {}
    std::mutex mu;
    Host* host;
  };
  std::shared_ptr<Liveness> liveness_ = std::make_shared<Liveness>(this);
  SerialWorker vault_;
  SerialWorker clipReader_;

  std::atomic<bool> stopping_{false};
  std::thread hookThread_;
  std::thread keeperThread_;
  std::mutex keeperMu_;
  std::condition_variable keeperCv_;
};

}  // namespace corvane
