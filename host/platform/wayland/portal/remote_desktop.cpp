#include "platform/wayland/portal/remote_desktop.hpp"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QPointer>
#include <iostream>
#include <thread>

#include "core/keysym_table.hpp"
#include "core/utf16.hpp"

namespace corvane {
namespace {

constexpr const char* kInterface = "org.freedesktop.portal.RemoteDesktop";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr uint kKeyboard = 1;
// Kept until the user revokes it, not only for this run.
constexpr uint kPersistUntilRevoked = 2;
constexpr int kKeyCallTimeoutMs = 2000;

constexpr uint32_t kReturn = 0xff0d, kTab = 0xff09;

uint32_t keysymOfCodePoint(char32_t c) {
  if (c == U'\n') return kReturn;
  if (c == U'\t') return kTab;
  if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return c;
  return 0x01000000u + static_cast<uint32_t>(c);
}

}  // namespace

PortalKeyInjector::PortalKeyInjector(QDBusConnection bus, CredentialStore& credentials, QObject* parent)
    : QObject(parent), requests_(std::move(bus), this), credentials_(credentials) {
  readKeptToken();
  startSession();
}

// The vault's calls run on threads of their own: a Secret Service that does
// not answer holds a call for its D-Bus time-out and must not hold the UI
// thread with it. Answers come back through the UI thread's event loop and
// reach this object only while it exists. A call still running when the
// program ends is left behind, as the host's vault worker leaves its own.
void PortalKeyInjector::readKeptToken() {
  QPointer<PortalKeyInjector> self(this);
  CredentialStore* store = &credentials_;
  std::thread([self, store] {
    auto kept = store->get(kRestoreTokenAccount);
    QString token;
    if (kept.ok() && kept.value()) token = QString::fromStdString(*kept.value());
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, token] {
          if (!self) return;
          self->token_ = token;
          self->tokenRead_ = true;
          if (self->devicesWaitForToken_) {
            self->devicesWaitForToken_ = false;
            self->selectDevices();
          }
        },
        Qt::QueuedConnection);
  }).detach();
}

void PortalKeyInjector::keepToken(std::string token) {
  // Writes are numbered so that of two writes racing, the newer token wins.
  const std::uint64_t number = ++vaultWrites_->posted;
  std::thread([writes = vaultWrites_, store = &credentials_, token = std::move(token), number] {
    std::lock_guard lock(writes->mu);
    if (writes->written > number) return;
    writes->written = number;
    if (auto saved = store->set(kRestoreTokenAccount, token); !saved)
      std::cerr << "Corvane: the desktop's permission to type could not be kept (" << saved.error()
                << "); it asks again at the next start\n";
  }).detach();
}

PortalKeyInjector::~PortalKeyInjector() {
  if (!session_.isEmpty()) requests_.closeSession(session_);
}

void PortalKeyInjector::fail(const std::string& reason, State next) {
  problem_ = reason;
  state_ = next;
  if (!session_.isEmpty()) {
    requests_.bus().disconnect(kPortalService, session_, kSessionInterface, QStringLiteral("Closed"), this,
                               SLOT(onSessionClosed(QDBusMessage)));
    requests_.closeSession(session_);
    session_.clear();
  }
  std::cerr << "Corvane: keystrokes through the desktop portal: " << reason << "\n";
}

void PortalKeyInjector::startSession() {
  state_ = State::Starting;
  problem_.clear();
  requests_.createSession(kInterface, [this](const QString& handle, const PortalAnswer& answer) {
    if (handle.isEmpty()) {
      fail(answer.error.isEmpty() ? "the desktop refused a remote desktop session"
                                  : answer.error.toStdString(),
           State::Idle);
      return;
    }
    session_ = handle;
    requests_.bus().connect(kPortalService, session_, kSessionInterface, QStringLiteral("Closed"), this,
                            SLOT(onSessionClosed(QDBusMessage)));
    if (tokenRead_)
      selectDevices();
    else
      devicesWaitForToken_ = true;
  });
}

void PortalKeyInjector::selectDevices() {
  QVariantMap options{{QStringLiteral("types"), kKeyboard},
                      {QStringLiteral("persist_mode"), kPersistUntilRevoked}};
  // No token (or a vault that could not be read) only means the consent dialog.
  if (!token_.isEmpty()) options.insert(QStringLiteral("restore_token"), token_);
  QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kInterface,
                                                     QStringLiteral("SelectDevices"));
  call << QVariant::fromValue(QDBusObjectPath(session_)) << options;
  requests_.call(call, [this](const PortalAnswer& answer) {
    if (answer.response != 0) {
      fail(answer.error.isEmpty() ? "the desktop offers no keyboard to applications"
                                  : answer.error.toStdString(),
           State::Idle);
      return;
    }
    start();
  });
}

void PortalKeyInjector::start() {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kPortalService, kPortalPath, kInterface, QStringLiteral("Start"));
  call << QVariant::fromValue(QDBusObjectPath(session_)) << QString() << QVariantMap{};
  requests_.call(call, [this](const PortalAnswer& answer) {
    if (answer.response == 1) {
      fail("you declined the desktop's request to let Corvane type; restart Corvane to be asked again",
           State::Refused);
      return;
    }
    if (answer.response != 0) {
      fail(answer.error.isEmpty() ? "the desktop ended the remote desktop request"
                                  : answer.error.toStdString(),
           State::Idle);
      return;
    }
    if ((answer.results.value(QStringLiteral("devices")).toUInt() & kKeyboard) == 0) {
      fail("the desktop did not grant the keyboard", State::Refused);
      return;
    }
    const QString token = answer.results.value(QStringLiteral("restore_token")).toString();
    if (!token.isEmpty()) {
      token_ = token;
      keepToken(token.toStdString());
    }
    state_ = State::Ready;
  });
}

void PortalKeyInjector::onSessionClosed(const QDBusMessage& message) {
  if (message.path() != session_) return;
  requests_.bus().disconnect(kPortalService, session_, kSessionInterface, QStringLiteral("Closed"), this,
                             SLOT(onSessionClosed(QDBusMessage)));
  session_.clear();
  // A refusal stays a refusal; anything else is made again at the next paste.
  if (state_ != State::Refused) state_ = State::Idle;
}

Status PortalKeyInjector::ensureSession() {
  if (state_ == State::Refused) return Error{"Cannot type here: " + problem_};
  if (state_ == State::Idle) startSession();
  if (!PortalRequests::waitUntil([this] { return state_ != State::Starting; }, kSessionWaitMs))
    return Error{"Cannot type here: the desktop did not answer the request to let Corvane type"};
  if (state_ != State::Ready) return Error{"Cannot type here: " + problem_};
  return okStatus();
}

Status PortalKeyInjector::sendKeysyms(const std::vector<std::pair<uint32_t, bool>>& keys) {
  if (auto ready = ensureSession(); !ready) return ready;
  std::vector<uint32_t> held;
  for (const auto& [keysym, down] : keys) {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kInterface,
                                                       QStringLiteral("NotifyKeyboardKeysym"));
    call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap{} << static_cast<int>(keysym)
         << static_cast<uint>(down ? 1 : 0);
    const QDBusMessage reply = requests_.bus().call(call, QDBus::Block, kKeyCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
      // Let go of what was pressed, then start over at the next paste.
      for (auto it = held.rbegin(); it != held.rend(); ++it) {
        QDBusMessage up = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kInterface,
                                                         QStringLiteral("NotifyKeyboardKeysym"));
        up << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap{} << static_cast<int>(*it)
           << static_cast<uint>(0);
        requests_.bus().call(up, QDBus::NoBlock);
      }
      const std::string why = reply.errorMessage().toStdString();
      fail("the desktop refused a keystroke (" + why + ")", State::Idle);
      return Error{"The desktop portal could not send the keystrokes: " + why};
    }
    if (down)
      held.push_back(keysym);
    else
      std::erase(held, keysym);
  }
  return okStatus();
}

Status PortalKeyInjector::send(const std::vector<KeyStroke>& strokes) {
  std::vector<std::pair<uint32_t, bool>> keys;
  for (const auto& stroke : strokes) {
    const uint32_t keysym = keysymFromVirtualKey(stroke.vk);
    if (keysym == 0) return Error{"No key to send for virtual key " + std::to_string(stroke.vk)};
    keys.emplace_back(keysym, stroke.down);
  }
  if (keys.empty()) return okStatus();
  return sendKeysyms(keys);
}

Status PortalKeyInjector::typeText(const std::string& utf8) {
  std::vector<std::pair<uint32_t, bool>> keys;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t c = decodeUtf8At(utf8, pos);
    if (c == U'\r') continue;  // a Windows line break is one Return
    const uint32_t keysym = keysymOfCodePoint(c);
    keys.emplace_back(keysym, true);
    keys.emplace_back(keysym, false);
  }
  if (keys.empty()) return okStatus();
  return sendKeysyms(keys);
}

}  // namespace corvane
