#pragma once
// The desktop portal's request pattern, written once. A portal method that
// may ask the user something returns at once with the path of a Request
// object and answers later with that object's Response signal (0 success,
// 1 cancelled by the user, 2 any other end). The path is known before the
// call: the caller's unique bus name (without ':' and with '.' → '_') and
// the handle_token put into the call's options, so the answer is listened
// for before the call goes out and cannot be missed.
//
// Everything here runs on the thread that owns the PortalRequests object
// (the UI thread in the program); answers arrive through its event loop.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>

namespace corvane {

inline constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

struct PortalAnswer {
  uint response = 2;  // 0 success, 1 cancelled, 2 other (an error reply included)
  QVariantMap results;
  QString error;  // the bus error's text when the call itself failed
};

class PortalRequests : public QObject {
  Q_OBJECT
 public:
  explicit PortalRequests(QDBusConnection bus, QObject* parent = nullptr);

  // A fresh token for handle_token and session_handle_token options.
  QString token();
  // The object path the portal gives to a session made with this token.
  QString sessionPath(const QString& sessionToken) const;

  // Sends `call` (a portal method whose last argument is its options
  // vardict) with a handle_token added and calls `done` once with the
  // Response, or with response 2 and the error when the call failed.
  void call(QDBusMessage call, std::function<void(const PortalAnswer&)> done);

  // `interface`.CreateSession: calls `done` with the new session's handle
  // ("" when the portal refused) and the answer.
  void createSession(const char* interface, std::function<void(const QString&, const PortalAnswer&)> done);
  // Ends a session (Session.Close) without waiting for the answer.
  void closeSession(const QString& handle);

  // Whether the portal offers this interface (its "version" property can be
  // read), and which version; 0 when it does not. Waits for the answer up to
  // `timeoutMs`.
  static uint interfaceVersion(QDBusConnection bus, const char* interface, int timeoutMs = 2000);

  QDBusConnection bus() const { return bus_; }

  // A session handle from a Response's results: the portals send it as a
  // string or as an object path depending on the interface and version.
  static QString sessionHandleIn(const QVariantMap& results);

  // Runs the calling thread's event loop until `done()` is true or the time
  // is up; whether `done()` became true.
  static bool waitUntil(const std::function<bool()>& done, int timeoutMs);

 private slots:
  void onResponse(const QDBusMessage& message);

 private:
  QString requestPath(const QString& handleToken) const;
  void listen(const QString& path);
  void finish(const QString& path, PortalAnswer answer);

  QDBusConnection bus_;
  QString sender_;  // unique name as it appears in request and session paths
  unsigned counter_ = 0;
  std::map<QString, std::function<void(const PortalAnswer&)>> pending_;
};

}  // namespace corvane
