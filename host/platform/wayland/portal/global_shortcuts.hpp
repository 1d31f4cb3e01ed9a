#pragma once
// The hotkeys through the desktop portal's global shortcuts
// (org.freedesktop.portal.GlobalShortcuts, version 1; KDE Plasma's portal
// has it, GNOME 43's does not). One session binds the three shortcuts
// "dictation", "assistant" and "transform" (F8, F9 and F10 suggested; the
// desktop lets the user confirm or change them). `Activated` is the press
// and `Deactivated` the release, so a hold works where the desktop reports
// releases. A desktop that never sends `Deactivated` gets toggles instead:
// until a release has been seen from this desktop, each activation toggles
// the feature (press once to start, again to stop), so a missing release
// never leaves a recording running for ever.
//
// The session is made and its signals arrive on the thread that built the
// hook (the UI thread); the hook thread's run() only waits. A session the
// portal closes is made again.
#include <QDBusConnection>
#include <QObject>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/key_hook.hpp"
#include "platform/wayland/portal/request.hpp"

namespace corvane {

class PortalKeyHook : public QObject, public KeyHook {
  Q_OBJECT
 public:
  // UI thread. Starts making the session at once.
  explicit PortalKeyHook(QDBusConnection bus, QObject* parent = nullptr);
  ~PortalKeyHook() override;

  void run(KeyEventSink& sink) override;
  void stop() override;
  // The desktop's shortcut service keeps its shortcuts from the
  // application in front itself.
  void setSwallowed(std::vector<HotkeyBinding>) override {}

  // Whether the three shortcuts are bound (the session is up).
  bool bound() const { return bound_.load(); }
  // Whether this desktop has reported a release (then hotkeys are held).
  bool releasesSeen() const { return releasesSeen_.load(); }

 private slots:
  void onActivated(const QDBusMessage& message);
  void onDeactivated(const QDBusMessage& message);
  void onSessionClosed(const QDBusMessage& message);

 private:
  void createSession();
  void bindShortcuts();
  // The feature a shortcut id names, or -1.
  static int featureOf(const QString& id);
  // Whether a signal belongs to our session; its shortcut's feature then.
  int ourFeature(const QDBusMessage& message) const;
  void deliver(Feature feature, HotkeyCommand command);

  PortalRequests requests_;
  QString session_;
  int rebinds_ = 0;
  std::atomic<bool> bound_{false};
  std::atomic<bool> releasesSeen_{false};

  std::mutex mu_;
  std::condition_variable stopped_;
  KeyEventSink* sink_ = nullptr;
  bool stopRequested_ = false;
};

}  // namespace corvane
