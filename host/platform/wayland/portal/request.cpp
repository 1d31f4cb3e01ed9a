#include "platform/wayland/portal/request.hpp"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

namespace corvane {

PortalRequests::PortalRequests(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
  sender_ = bus_.baseService().mid(1).replace('.', '_');
}

QString PortalRequests::token() {
  // Unique within this connection; the random part keeps two runs of the
  // program on one bus name (a restart) from meeting old objects.
  static const quint32 run = QRandomGenerator::global()->generate();
  return QStringLiteral("corvane_%1_%2").arg(run, 8, 16, QLatin1Char('0')).arg(++counter_);
}

QString PortalRequests::sessionPath(const QString& sessionToken) const {
  return QStringLiteral("%1/session/%2/%3").arg(kPortalPath, sender_, sessionToken);
}

QString PortalRequests::requestPath(const QString& handleToken) const {
  return QStringLiteral("%1/request/%2/%3").arg(kPortalPath, sender_, handleToken);
}

void PortalRequests::listen(const QString& path) {
  bus_.connect(kPortalService, path, QStringLiteral("org.freedesktop.portal.Request"),
               QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
}

void PortalRequests::call(QDBusMessage call, std::function<void(const PortalAnswer&)> done) {
  QList<QVariant> args = call.arguments();
  QVariantMap options = args.isEmpty() ? QVariantMap{} : args.last().toMap();
  const QString handleToken = token();
  options.insert(QStringLiteral("handle_token"), handleToken);
  if (args.isEmpty())
    args.append(options);
  else
    args.last() = options;
  call.setArguments(args);

  const QString expected = requestPath(handleToken);
  pending_[expected] = std::move(done);
  listen(expected);

  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, expected](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *w;
    if (reply.isError()) {
      finish(expected, {.response = 2, .results = {}, .error = reply.error().message()});
      return;
    }
    // Portals older than the handle_token rule choose their own path.
    const QString actual = reply.value().path();
    if (actual != expected) {
      auto node = pending_.extract(expected);
      if (!node.empty()) {
        bus_.disconnect(kPortalService, expected, QStringLiteral("org.freedesktop.portal.Request"),
                        QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
        node.key() = actual;
        pending_.insert(std::move(node));
        listen(actual);
      }
    }
  });
}

void PortalRequests::onResponse(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  PortalAnswer answer;
  if (!args.isEmpty()) answer.response = args.at(0).toUInt();
  if (args.size() > 1) answer.results = qdbus_cast<QVariantMap>(args.at(1));
  finish(message.path(), std::move(answer));
}

void PortalRequests::finish(const QString& path, PortalAnswer answer) {
  auto found = pending_.find(path);
  if (found == pending_.end()) return;
  auto done = std::move(found->second);
  pending_.erase(found);
  bus_.disconnect(kPortalService, path, QStringLiteral("org.freedesktop.portal.Request"),
                  QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
  if (done) done(answer);
}

uint PortalRequests::interfaceVersion(QDBusConnection bus, const char* interface, int timeoutMs) {
  QDBusMessage get = QDBusMessage::createMethodCall(
      kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QString::fromLatin1(interface) << QStringLiteral("version");
  const QDBusMessage reply = bus.call(get, QDBus::Block, timeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
  return qdbus_cast<QDBusVariant>(reply.arguments().at(0)).variant().toUInt();
}

void PortalRequests::createSession(const char* interface,
                                   std::function<void(const QString&, const PortalAnswer&)> done) {
  QDBusMessage create = QDBusMessage::createMethodCall(
      kPortalService, kPortalPath, QString::fromLatin1(interface), QStringLiteral("CreateSession"));
  const QString sessionToken = token();
  create << QVariantMap{{QStringLiteral("session_handle_token"), sessionToken}};
  call(create, [this, sessionToken, done = std::move(done)](const PortalAnswer& answer) {
    if (answer.response != 0) {
      done(QString(), answer);
      return;
    }
    QString handle = sessionHandleIn(answer.results);
    done(handle.isEmpty() ? sessionPath(sessionToken) : handle, answer);
  });
}

void PortalRequests::closeSession(const QString& handle) {
  bus_.call(
      QDBusMessage::createMethodCall(kPortalService, handle, QStringLiteral("org.freedesktop.portal.Session"),
                                     QStringLiteral("Close")),
      QDBus::NoBlock);
}

QString PortalRequests::sessionHandleIn(const QVariantMap& results) {
  const QVariant handle = results.value(QStringLiteral("session_handle"));
  if (handle.canConvert<QDBusObjectPath>() && handle.metaType() == QMetaType::fromType<QDBusObjectPath>())
    return handle.value<QDBusObjectPath>().path();
  return handle.toString();
}

bool PortalRequests::waitUntil(const std::function<bool()>& done, int timeoutMs) {
  if (done()) return true;
  // A loop of its own: the portal's answers come through the event loop,
  // and the check after every few milliseconds costs nothing.
  QEventLoop loop;
  QDeadlineTimer deadline(timeoutMs);
  QTimer tick;
  tick.setInterval(5);
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done() || deadline.hasExpired()) loop.quit();
  });
  tick.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return done();
}

}  // namespace corvane
