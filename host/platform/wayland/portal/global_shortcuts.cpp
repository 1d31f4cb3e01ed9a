#include "platform/wayland/portal/global_shortcuts.hpp"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QTimer>
#include <iostream>

namespace {

// One entry of BindShortcuts' a(sa{sv}): the shortcut's id and its
// description and suggested trigger.
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& shortcut) {
  out.beginStructure();
  out << shortcut.id << shortcut.properties;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& shortcut) {
  in.beginStructure();
  in >> shortcut.id >> shortcut.properties;
  in.endStructure();
  return in;
}

}  // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace corvane {
namespace {

constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";

struct ShortcutSpec {
  const char* id;
  const char* description;
  const char* trigger;
};
// Index = the Feature's value.
constexpr ShortcutSpec kShortcuts[] = {
    {"dictation", "Corvane: dictate (hold to talk)", "F8"},
    {"assistant", "Corvane: ask the assistant (hold to talk)", "F9"},
    {"transform", "Corvane: rewrite the selected text (hold to talk)", "F10"},
};

// A session the portal ends is made again this many times, a second apart;
// after that the desktop is taken to have stopped offering shortcuts.
constexpr int kMaxRebinds = 5;
constexpr int kRebindDelayMs = 1000;

}  // namespace

PortalKeyHook::PortalKeyHook(QDBusConnection bus, QObject* parent) : QObject(parent), requests_(bus, this) {
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<QList<PortalShortcut>>();
  bus.connect(kPortalService, kPortalPath, kInterface, QStringLiteral("Activated"), this,
              SLOT(onActivated(QDBusMessage)));
  bus.connect(kPortalService, kPortalPath, kInterface, QStringLiteral("Deactivated"), this,
              SLOT(onDeactivated(QDBusMessage)));
  createSession();
}

PortalKeyHook::~PortalKeyHook() {
  if (!session_.isEmpty()) requests_.closeSession(session_);
}

void PortalKeyHook::createSession() {
  requests_.createSession(kInterface, [this](const QString& handle, const PortalAnswer& answer) {
    if (handle.isEmpty()) {
      std::cerr << "Corvane: the desktop's global shortcuts are not available ("
                << (answer.error.isEmpty() ? "the portal refused the session" : answer.error.toStdString())
                << "); bind the hotkeys to `corvane-hotkey` in the desktop's settings\n";
      return;
    }
    session_ = handle;
    requests_.bus().connect(kPortalService, session_, QStringLiteral("org.freedesktop.portal.Session"),
                            QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
    bindShortcuts();
  });
}

void PortalKeyHook::bindShortcuts() {
  QList<PortalShortcut> shortcuts;
  for (const auto& spec : kShortcuts)
    shortcuts.append({QString::fromLatin1(spec.id),
                      {{QStringLiteral("description"), QString::fromUtf8(spec.description)},
                       {QStringLiteral("preferred_trigger"), QString::fromLatin1(spec.trigger)}}});
  QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kInterface,
                                                     QStringLiteral("BindShortcuts"));
  call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(shortcuts) << QString()
       << QVariantMap{};
  requests_.call(call, [this](const PortalAnswer& answer) {
    if (answer.response != 0) {
      std::cerr << "Corvane: the desktop did not bind the hotkeys ("
                << (answer.error.isEmpty() ? "refused" : answer.error.toStdString()) << ")\n";
      return;
    }
    bound_.store(true);
  });
}

void PortalKeyHook::onSessionClosed(const QDBusMessage& message) {
  if (message.path() != session_) return;
  requests_.bus().disconnect(kPortalService, session_, QStringLiteral("org.freedesktop.portal.Session"),
                             QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
  session_.clear();
  bound_.store(false);
  if (++rebinds_ > kMaxRebinds) {
    std::cerr << "Corvane: the desktop keeps ending the global shortcuts; they stay off\n";
    return;
  }
  QTimer::singleShot(kRebindDelayMs, this, [this] { createSession(); });
}

int PortalKeyHook::featureOf(const QString& id) {
  for (int i = 0; i < 3; ++i)
    if (id == QLatin1String(kShortcuts[i].id)) return i;
  return -1;
}

// Activated and Deactivated: (o session_handle, s shortcut_id, t timestamp, a{sv} options).
int PortalKeyHook::ourFeature(const QDBusMessage& message) const {
  const QList<QVariant> args = message.arguments();
  if (args.size() < 2 || session_.isEmpty()) return -1;
  if (args.at(0).value<QDBusObjectPath>().path() != session_) return -1;
  return featureOf(args.at(1).toString());
}

void PortalKeyHook::onActivated(const QDBusMessage& message) {
  const int feature = ourFeature(message);
  if (feature < 0) return;
  deliver(static_cast<Feature>(feature), releasesSeen_.load() ? HotkeyCommand::Press : HotkeyCommand::Toggle);
}

void PortalKeyHook::onDeactivated(const QDBusMessage& message) {
  const int feature = ourFeature(message);
  if (feature < 0) return;
  releasesSeen_.store(true);
  deliver(static_cast<Feature>(feature), HotkeyCommand::Release);
}

void PortalKeyHook::deliver(Feature feature, HotkeyCommand command) {
  std::lock_guard lock(mu_);
  if (sink_) sink_->onHotkeyCommand(feature, command);
}

void PortalKeyHook::run(KeyEventSink& sink) {
  std::unique_lock lock(mu_);
  sink_ = &sink;
  stopped_.wait(lock, [this] { return stopRequested_; });
  sink_ = nullptr;
}

void PortalKeyHook::stop() {
  {
    std::lock_guard lock(mu_);
    stopRequested_ = true;
  }
  stopped_.notify_all();
}

}  // namespace corvane
