#include "platform/wayland/kwin_foreground.hpp"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <iostream>

namespace corvane {
namespace {

constexpr const char* kKWinService = "org.kde.KWin";
constexpr const char* kScriptingInterface = "org.kde.kwin.Scripting";
constexpr int kKWinCallTimeoutMs = 2000;

QDBusMessage scripting(const char* method) {
  return QDBusMessage::createMethodCall(kKWinService, QStringLiteral("/Scripting"), kScriptingInterface,
                                        QString::fromLatin1(method));
}

}  // namespace

QString kwinForegroundScript(const QString& service, const QString& path) {
  // The service and path are a bus name and an object path: no quote or
  // backslash can occur in either, so they sit in the string literals as is.
  // Every argument goes as a string: the script engine would make a number
  // a double or an int depending on its value, and the method's signature
  // must not depend on that.
  return QStringLiteral(
             "// Corvane: reports the active window, for the profile of the application in front.\n"
             "function report(window) {\n"
             "  if (!window) return;\n"
             "  callDBus(\"%1\", \"%2\", \"com.corvane.Foreground\", \"WindowActivated\",\n"
             "           String(window.resourceClass), String(window.pid), String(window.caption));\n"
             "}\n"
             "(workspace.windowActivated || workspace.clientActivated).connect(report);\n"
             "report(workspace.activeWindow || workspace.activeClient);\n")
      .arg(service, path);
}

KWinForegroundProbe::KWinForegroundProbe(QDBusConnection bus, const QString& runtimeFolder, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
  const auto owner = bus_.interface()->serviceOwner(QString::fromLatin1(kKWinService));
  if (!owner.isValid()) return;  // not KWin
  kwinOwner_ = owner.value();
  if (!bus_.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots)) return;

  pluginName_ = QStringLiteral("corvane-foreground-%1").arg(QCoreApplication::applicationPid());
  scriptPath_ = QDir(runtimeFolder).filePath(pluginName_ + ".js");
  QFile file(scriptPath_);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file.write(kwinForegroundScript(bus_.baseService(), kObjectPath).toUtf8()) < 0) {
    std::cerr << "Corvane: cannot write the KWin script " << scriptPath_.toStdString() << "\n";
    return;
  }
  file.close();

  QDBusMessage load = scripting("loadScript");
  load << scriptPath_ << pluginName_;
  const QDBusMessage loaded = bus_.call(load, QDBus::Block, kKWinCallTimeoutMs);
  if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().value(0).toInt() < 0) {
    std::cerr << "Corvane: KWin did not load the script that reports the active window ("
              << loaded.errorMessage().toStdString() << ")\n";
    return;
  }
  const QDBusMessage started = bus_.call(scripting("start"), QDBus::Block, kKWinCallTimeoutMs);
  loaded_ = started.type() == QDBusMessage::ReplyMessage;
}

KWinForegroundProbe::~KWinForegroundProbe() {
  if (loaded_) {
    QDBusMessage unload = scripting("unloadScript");
    unload << pluginName_;
    bus_.call(unload, QDBus::NoBlock);
  }
  if (!scriptPath_.isEmpty()) QFile::remove(scriptPath_);
  bus_.unregisterObject(kObjectPath);
}

bool KWinForegroundProbe::fromKWin(const QDBusMessage& message) {
  if (message.service() == kwinOwner_) return true;
  // KWin may have restarted (a new connection) since the script was loaded.
  const auto owner = bus_.interface()->serviceOwner(QString::fromLatin1(kKWinService));
  if (owner.isValid()) kwinOwner_ = owner.value();
  return message.service() == kwinOwner_;
}

void KWinForegroundProbe::WindowActivated(const QString& resourceClass, const QString& pid,
                                          const QString& caption, const QDBusMessage& message) {
  if (!fromKWin(message)) {
    message.setDelayedReply(true);
    bus_.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                       QStringLiteral("only KWin reports the active window")));
    return;
  }
  std::lock_guard lock(mu_);
  bool numeric = false;
  const long id = pid.toLong(&numeric);
  active_ = FocusedWindow{numeric && id > 0 ? id : 0, resourceClass.toStdString(), caption.toStdString()};
}

ActiveApp KWinForegroundProbe::probe() {
  std::lock_guard lock(mu_);
  if (!active_) return {};
  return activeAppOf(*active_);
}

}  // namespace corvane
