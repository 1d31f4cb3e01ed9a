// A stand-in for the desktop portal on a private session bus, speaking the
// published org.freedesktop.portal.GlobalShortcuts (v1) and RemoteDesktop
// (v2) interfaces: requests answered through Request.Response signals, a
// consent step unless a valid restore token comes with SelectDevices, one
// new restore token per Start, keyboard calls checked against a started
// session. The test drives it through org.corvane.test.FakePortal on the
// same object (activate or release a shortcut, close or drop the keyboard
// session)
// and reads back what it was sent (Log).
//
// It can also stand in for KWin's scripting (--kwin: org.kde.KWin
// /Scripting loads and starts the script, and ReportWindow makes the call
// the script would make) and for the accessibility bus (--atspi:
// org.a11y.Bus hands out this same bus, the registry logs registrations,
// and EmitWindowActivate / EmitFocus send the events an application would).
//
// Options: --refuse (the user declines the consent dialog),
// --no-global-shortcuts (a portal without that interface, as GNOME 43's).
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <set>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRemote = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kControl = QStringLiteral("org.corvane.test.FakePortal");

class FakePortal : public QDBusVirtualObject {
 public:
  FakePortal(QDBusConnection bus, bool refuse, bool shortcuts)
      : bus_(std::move(bus)), refuse_(refuse), shortcuts_(shortcuts) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& m, const QDBusConnection&) override {
    const QString iface = m.interface();
    const QString name = m.member();
    const QList<QVariant> args = m.arguments();
    if (iface == QLatin1String("org.freedesktop.DBus.Properties") && name == QLatin1String("Get")) {
      const QString of = args.value(0).toString();
      const uint version = of == kRemote ? 2 : (of == kShortcuts && shortcuts_) ? 1 : 0;
      if (version == 0 || args.value(1).toString() != QLatin1String("version"))
        return reply(
            m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), "no such property"));
      return reply(m.createReply(QVariant::fromValue(QDBusVariant(version))));
    }
    if (iface == QLatin1String("org.freedesktop.portal.Session") && name == QLatin1String("Close")) {
      log_ << "Close " + m.path();
      started_.erase(m.path());
      return reply(m.createReply());
    }
    if (iface == kControl) return control(m, name, args);
    if (iface == QLatin1String("org.kde.kwin.Scripting")) return kwinScripting(m, name, args);
    if (iface == QLatin1String("org.a11y.Bus") && name == QLatin1String("GetAddress"))
      return reply(m.createReply(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"))));
    if (iface == QLatin1String("org.a11y.atspi.Registry") && name == QLatin1String("RegisterEvent")) {
      log_ << "Registry.RegisterEvent " + args.value(0).toString();
      return reply(m.createReply());
    }
    if (iface == kShortcuts && shortcuts_) return globalShortcuts(m, name, args);
    if (iface == kRemote) return remoteDesktop(m, name, args);
    return reply(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), name));
  }

 private:
  bool reply(const QDBusMessage& r) {
    bus_.send(r);
    return true;
  }

  static QString senderPart(const QDBusMessage& m) { return m.service().mid(1).replace('.', '_'); }

  // Replies with the request's path, then answers on it.
  bool request(const QDBusMessage& m, const QVariantMap& options, uint response, const QVariantMap& results) {
    const QString path =
        QStringLiteral("%1/request/%2/%3")
            .arg(kPath, senderPart(m), options.value(QStringLiteral("handle_token")).toString());
    reply(m.createReply(QVariant::fromValue(QDBusObjectPath(path))));
    QTimer::singleShot(0, [this, path, response, results] {
      QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                       QStringLiteral("Response"));
      signal << response << results;
      bus_.send(signal);
    });
    return true;
  }

  QString newSession(const QDBusMessage& m, const QVariantMap& options) {
    return QStringLiteral("%1/session/%2/%3")
        .arg(kPath, senderPart(m), options.value(QStringLiteral("session_handle_token")).toString());
  }

  bool globalShortcuts(const QDBusMessage& m, const QString& name, const QList<QVariant>& args) {
    if (name == QLatin1String("CreateSession")) {
      const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
      shortcutSession_ = newSession(m, options);
      log_ << "GlobalShortcuts.CreateSession";
      return request(m, options, 0, {{QStringLiteral("session_handle"), shortcutSession_}});
    }
    if (name == QLatin1String("BindShortcuts")) {
      // (o session_handle, a(sa{sv}) shortcuts, s parent_window, a{sv} options)
      QStringList bound;
      const QDBusArgument list = args.value(1).value<QDBusArgument>();
      list.beginArray();
      while (!list.atEnd()) {
        QString id;
        QVariantMap properties;
        list.beginStructure();
        list >> id >> properties;
        list.endStructure();
        bound << id + "=" + properties.value(QStringLiteral("preferred_trigger")).toString();
      }
      list.endArray();
      log_ << "GlobalShortcuts.BindShortcuts " + bound.join(' ');
      return request(m, qdbus_cast<QVariantMap>(args.value(3)), 0, {});
    }
    return reply(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), name));
  }

  bool remoteDesktop(const QDBusMessage& m, const QString& name, const QList<QVariant>& args) {
    if (name == QLatin1String("CreateSession")) {
      const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
      remoteSession_ = newSession(m, options);
      log_ << "RemoteDesktop.CreateSession";
      return request(m, options, 0, {{QStringLiteral("session_handle"), remoteSession_}});
    }
    if (name == QLatin1String("SelectDevices")) {
      const QVariantMap options = qdbus_cast<QVariantMap>(args.value(1));
      const QString token = options.value(QStringLiteral("restore_token")).toString();
      log_ << QStringLiteral("RemoteDesktop.SelectDevices types=%1 persist_mode=%2 restore_token=%3")
                  .arg(options.value(QStringLiteral("types")).toUInt())
                  .arg(options.value(QStringLiteral("persist_mode")).toUInt())
                  .arg(token.isEmpty() ? QStringLiteral("none") : token);
      restored_ = !token.isEmpty() && validTokens_.count(token) == 1;
      validTokens_.erase(token);  // each token serves one start
      return request(m, options, 0, {});
    }
    if (name == QLatin1String("Start")) {
      const QVariantMap options = qdbus_cast<QVariantMap>(args.value(2));
      const QString session = args.value(0).value<QDBusObjectPath>().path();
      if (!restored_) log_ << "Consent";
      if (refuse_ && !restored_) return request(m, options, 1, {});
      const QString token = QStringLiteral("token-%1").arg(++tokens_);
      validTokens_.insert(token);
      started_.insert(session);
      log_ << "RemoteDesktop.Start";
      return request(m, options, 0,
                     {{QStringLiteral("devices"), 1u}, {QStringLiteral("restore_token"), token}});
    }
    if (name == QLatin1String("NotifyKeyboardKeysym") || name == QLatin1String("NotifyKeyboardKeycode")) {
      const QString session = args.value(0).value<QDBusObjectPath>().path();
      if (started_.count(session) == 0)
        return reply(
            m.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"), "session not started"));
      log_ << QStringLiteral("%1 0x%2 %3")
                  .arg(name == QLatin1String("NotifyKeyboardKeysym") ? "keysym" : "keycode")
                  .arg(static_cast<uint>(args.value(2).toInt()), 0, 16)
                  .arg(args.value(3).toUInt() ? "down" : "up");
      return reply(m.createReply());
    }
    return reply(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), name));
  }

  bool kwinScripting(const QDBusMessage& m, const QString& name, const QList<QVariant>& args) {
    if (name == QLatin1String("loadScript")) {
      QFile file(args.value(0).toString());
      if (!file.open(QIODevice::ReadOnly)) return reply(m.createReply(-1));
      script_ = QString::fromUtf8(file.readAll());
      log_ << "KWin.loadScript " + args.value(1).toString() +
                  ((file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup))
                       ? " readable-by-others"
                       : "");
      return reply(m.createReply(0));
    }
    if (name == QLatin1String("start")) {
      log_ << "KWin.start";
      return reply(m.createReply());
    }
    if (name == QLatin1String("unloadScript")) {
      log_ << "KWin.unloadScript " + args.value(0).toString();
      return reply(m.createReply(true));
    }
    return reply(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), name));
  }

  bool control(const QDBusMessage& m, const QString& name, const QList<QVariant>& args) {
    if (name == QLatin1String("Log")) return reply(m.createReply(log_));
    if (name == QLatin1String("ReportWindow")) {
      // The call the loaded script makes: callDBus(service, path, interface, method, …).
      const auto target =
          QRegularExpression(R"re(callDBus\("([^"]+)", "([^"]+)", "([^"]+)", "([^"]+)")re").match(script_);
      if (!target.hasMatch())
        return reply(m.createErrorReply(QStringLiteral("org.corvane.test.NoScript"), script_));
      QDBusMessage call = QDBusMessage::createMethodCall(target.captured(1), target.captured(2),
                                                         target.captured(3), target.captured(4));
      call << args.value(0).toString() << QString::number(args.value(1).toInt()) << args.value(2).toString();
      bus_.send(call);
      return reply(m.createReply());
    }
    if (name == QLatin1String("EmitWindowActivate") || name == QLatin1String("EmitFocus")) {
      const bool activate = name == QLatin1String("EmitWindowActivate");
      QDBusMessage signal =
          QDBusMessage::createSignal(QStringLiteral("/org/a11y/atspi/accessible/root"),
                                     activate ? QStringLiteral("org.a11y.atspi.Event.Window")
                                              : QStringLiteral("org.a11y.atspi.Event.Object"),
                                     activate ? QStringLiteral("Activate") : QStringLiteral("StateChanged"));
      signal << (activate ? QString() : QStringLiteral("focused")) << 1 << 0
             << QVariant::fromValue(QDBusVariant(activate ? args.value(0).toString() : QString()))
             << QVariantMap{};
      bus_.send(signal);
      return reply(m.createReply());
    }
    if (name == QLatin1String("Activate") || name == QLatin1String("Deactivate")) {
      QDBusMessage signal = QDBusMessage::createSignal(
          kPath, kShortcuts, name == QLatin1String("Activate") ? "Activated" : "Deactivated");
      signal << QVariant::fromValue(QDBusObjectPath(shortcutSession_)) << args.value(0).toString()
             << static_cast<qulonglong>(++timestamp_) << QVariantMap{};
      bus_.send(signal);
      return reply(m.createReply());
    }
    if (name == QLatin1String("DropRemoteSession")) {
      // The session ends without a word (a portal that restarted).
      started_.erase(remoteSession_);
      log_ << "Dropped";
      return reply(m.createReply());
    }
    if (name == QLatin1String("CloseRemoteSession") || name == QLatin1String("CloseShortcutSession")) {
      const QString session = name == QLatin1String("CloseRemoteSession") ? remoteSession_ : shortcutSession_;
      started_.erase(session);
      QDBusMessage signal = QDBusMessage::createSignal(
          session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"));
      signal << QVariantMap{};
      bus_.send(signal);
      log_ << "Closed by the desktop";
      return reply(m.createReply());
    }
    return reply(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), name));
  }

  QDBusConnection bus_;
  bool refuse_;
  bool shortcuts_;
  QStringList log_;
  QString script_;
  QString shortcutSession_;
  QString remoteSession_;
  std::set<QString> started_;
  std::set<QString> validTokens_;
  bool restored_ = false;
  int tokens_ = 0;
  qulonglong timestamp_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList options = app.arguments();
  QDBusConnection bus = QDBusConnection::sessionBus();
  FakePortal portal(bus, options.contains("--refuse"), !options.contains("--no-global-shortcuts"));
  if (!bus.registerVirtualObject(kPath, &portal, QDBusConnection::SubPath)) return 1;
  QStringList names = {QStringLiteral("org.freedesktop.portal.Desktop")};
  if (options.contains("--kwin")) {
    bus.registerVirtualObject(QStringLiteral("/Scripting"), &portal);
    names << QStringLiteral("org.kde.KWin");
  }
  if (options.contains("--atspi")) {
    bus.registerVirtualObject(QStringLiteral("/org/a11y/bus"), &portal);
    bus.registerVirtualObject(QStringLiteral("/org/a11y/atspi/registry"), &portal);
    names << QStringLiteral("org.a11y.Bus") << QStringLiteral("org.a11y.atspi.Registry");
  }
  // The portal's own name last: the tests wait for it, then find the others.
  std::reverse(names.begin(), names.end());
  for (const QString& name : names) {
    if (!bus.registerService(name)) {
      std::fprintf(stderr, "fake portal: cannot take %s on the session bus\n", qPrintable(name));
      return 1;
    }
  }
  return app.exec();
}
