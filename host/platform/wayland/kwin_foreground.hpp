#pragma once
// The application in front on KDE Plasma (Wayland), reported by KWin
// itself: no client may ask the compositor which window is active, but
// KWin runs scripts. At start-up the host writes a small script into its
// runtime folder (owner-only) and has KWin load and start it
// (org.kde.KWin /Scripting loadScript, start); the script calls back
// WindowActivated(resource class, pid, caption), all strings, on this connection's own
// bus name each time another window becomes active, and once at once.
// Only calls from the connection that owns org.kde.KWin are taken; any
// other caller gets an access error.
//
// UI thread: made there, the calls arrive through its event loop, and
// probe() reads the last report (the live state, kept up to date by KWin).
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <mutex>

#include "platform/foreground_probe.hpp"
#include "platform/wayland/foreground_probe.hpp"

namespace corvane {

class KWinForegroundProbe : public QObject, public ForegroundProbe {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.corvane.Foreground")
 public:
  static constexpr const char* kObjectPath = "/com/corvane/Foreground";

  // UI thread. Writes the script into `runtimeFolder` and asks KWin to run it.
  KWinForegroundProbe(QDBusConnection bus, const QString& runtimeFolder, QObject* parent = nullptr);
  ~KWinForegroundProbe() override;

  // Whether KWin took the script.
  bool available() const { return loaded_; }
  ActiveApp probe() override;

 public slots:
  // Called by the script over D-Bus.
  Q_SCRIPTABLE void WindowActivated(const QString& resourceClass, const QString& pid, const QString& caption,
                                    const QDBusMessage& message);

 private:
  // Whether the call came from KWin's own connection.
  bool fromKWin(const QDBusMessage& message);

  QDBusConnection bus_;
  QString scriptPath_;
  QString pluginName_;
  QString kwinOwner_;
  bool loaded_ = false;
  std::mutex mu_;
  std::optional<FocusedWindow> active_;
};

// The script KWin runs: it calls `method` on `service` at `path` with the
// active window's resource class, pid and caption (KWin 5's and KWin 6's
// names for the signal and the active window both served).
QString kwinForegroundScript(const QString& service, const QString& path);

}  // namespace corvane
