// The portal backends against the fake portal (fake_portal.cpp) on the
// private session bus that CTest starts for this program
// (dbus-run-session). Each test starts its own fake, so tokens and sessions
// never leak from one test to the next.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "platform/wayland/atspi_foreground.hpp"
#include "platform/wayland/kwin_foreground.hpp"
#include "platform/wayland/portal/global_shortcuts.hpp"
#include "platform/wayland/portal/remote_desktop.hpp"

using namespace corvane;

namespace {

constexpr int kWaitMs = 5000;

class Portal {
 public:
  explicit Portal(QStringList options = {}) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(CORVANE_FAKE_PORTAL), options);
    const bool up = PortalRequests::waitUntil(
        [] {
          return QDBusConnection::sessionBus()
              .interface()
              ->isServiceRegistered(QString::fromLatin1(kPortalService))
              .value();
        },
        kWaitMs);
    EXPECT_TRUE(up) << "the fake portal did not come up";
  }
  ~Portal() {
    process_.kill();
    process_.waitForFinished();
    // Its name is gone before the next test's fake asks for it.
    PortalRequests::waitUntil(
        [] {
          return !QDBusConnection::sessionBus()
                      .interface()
                      ->isServiceRegistered(QString::fromLatin1(kPortalService))
                      .value();
        },
        kWaitMs);
  }

  void control(const char* method, const QString& arg = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       QStringLiteral("org.corvane.test.FakePortal"), method);
    if (!arg.isNull()) call << arg;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  }
  QStringList log() {
    const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, QStringLiteral("org.corvane.test.FakePortal"), QStringLiteral("Log")));
    return reply.arguments().value(0).toStringList();
  }
  // The log's lines that start with `prefix`.
  QStringList logged(const QString& prefix) {
    return log().filter(QRegularExpression("^" + QRegularExpression::escape(prefix)));
  }

 private:
  QProcess process_;
};

// The injector reaches the vault from threads of its own: an in-memory
// vault that may be read by the test meanwhile.
class ThreadSafeVault : public CredentialStore {
 public:
  Result<std::optional<std::string>> get(const std::string& account) override {
    if (std::this_thread::get_id() == testThread_) usedOnTestThread = true;
    std::lock_guard lock(mu_);
    const auto found = items_.find(account);
    if (found == items_.end()) return std::optional<std::string>{};
    return std::optional<std::string>{found->second};
  }
  Status set(const std::string& account, const std::string& secret) override {
    if (std::this_thread::get_id() == testThread_) usedOnTestThread = true;
    std::lock_guard lock(mu_);
    items_[account] = secret;
    return okStatus();
  }
  Status remove(const std::string& account) override {
    std::lock_guard lock(mu_);
    items_.erase(account);
    return okStatus();
  }
  std::string token() {
    std::lock_guard lock(mu_);
    const auto found = items_.find(kRestoreTokenAccount);
    return found == items_.end() ? "" : found->second;
  }
  // Whether the injector called the vault on the thread it runs on (the UI
  // thread in the program), where a hanging Secret Service would freeze it.
  std::atomic<bool> usedOnTestThread{false};
  // Waits for the token the writer thread is putting in.
  bool holds(const std::string& token) {
    return PortalRequests::waitUntil([&] { return this->token() == token; }, kWaitMs);
  }

 private:
  const std::thread::id testThread_ = std::this_thread::get_id();
  std::mutex mu_;
  std::map<std::string, std::string> items_;
};

// Records what the hook hands on, from whichever thread it comes.
class RecordingSink : public KeyEventSink {
 public:
  void onKeyEvent(const RawKeyEvent&) override {}
  void onHotkeyCommand(Feature feature, HotkeyCommand command) override {
    std::lock_guard lock(mu);
    const char* features[] = {"dictation", "assistant", "transform"};
    const char* commands[] = {"press", "release", "toggle"};
    events.push_back(std::string(features[static_cast<int>(feature)]) + " " +
                     commands[static_cast<int>(command)]);
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(mu);
    return events;
  }
  std::mutex mu;
  std::vector<std::string> events;
};

// A hook running on its own thread, as in the program.
struct RunningHook {
  PortalKeyHook hook{QDBusConnection::sessionBus()};
  RecordingSink sink;
  std::thread thread{[this] { hook.run(sink); }};
  ~RunningHook() {
    hook.stop();
    thread.join();
  }
  bool waitForEvents(std::size_t n) {
    return PortalRequests::waitUntil([this, n] { return sink.taken().size() >= n; }, kWaitMs);
  }
};

TEST(PortalShortcuts, BindsTheThreeHotkeysWithTheirSuggestedKeys) {
  Portal portal;
  RunningHook running;
  ASSERT_TRUE(PortalRequests::waitUntil([&] { return running.hook.bound(); }, kWaitMs));
  EXPECT_EQ(portal.logged("GlobalShortcuts."),
            QStringList({"GlobalShortcuts.CreateSession",
                         "GlobalShortcuts.BindShortcuts dictation=F8 assistant=F9 transform=F10"}));
}

// Activated is the press and Deactivated the release; before the desktop
// has ever sent a release, an activation toggles, so a first hold works
// and a desktop without releases still starts and stops.
TEST(PortalShortcuts, ActivationsBecomePressesReleasesOrToggles) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> sent;  // control method, shortcut id
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"held (a desktop reporting releases)",
       {{"Activate", "dictation"},
        {"Deactivate", "dictation"},
        {"Activate", "dictation"},
        {"Deactivate", "dictation"}},
       {"dictation toggle", "dictation release", "dictation press", "dictation release"}},
      {"never released (toggle fall-back)",
       {{"Activate", "assistant"}, {"Activate", "assistant"}, {"Activate", "transform"}},
       {"assistant toggle", "assistant toggle", "transform toggle"}},
      {"unknown shortcut ids are ignored",
       {{"Activate", "something-else"}, {"Activate", "transform"}},
       {"transform toggle"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Portal portal;
    RunningHook running;
    ASSERT_TRUE(PortalRequests::waitUntil([&] { return running.hook.bound(); }, kWaitMs));
    for (const auto& [method, id] : c.sent) portal.control(method, id);
    ASSERT_TRUE(running.waitForEvents(c.expected.size()));
    EXPECT_EQ(running.sink.taken(), c.expected);
  }
}

TEST(PortalShortcuts, ASessionTheDesktopClosesIsBoundAgain) {
  Portal portal;
  RunningHook running;
  ASSERT_TRUE(PortalRequests::waitUntil([&] { return running.hook.bound(); }, kWaitMs));
  portal.control("CloseShortcutSession");
  ASSERT_TRUE(PortalRequests::waitUntil(
      [&] { return portal.logged("GlobalShortcuts.BindShortcuts").size() == 2; }, kWaitMs));
  ASSERT_TRUE(PortalRequests::waitUntil([&] { return running.hook.bound(); }, kWaitMs));
  portal.control("Activate", "dictation");
  ASSERT_TRUE(running.waitForEvents(1));
  EXPECT_EQ(running.sink.taken(), std::vector<std::string>{"dictation toggle"});
}

TEST(PortalSupport, TellsWhichInterfacesThePortalOffers) {
  {
    Portal kde;
    EXPECT_EQ(PortalRequests::interfaceVersion(QDBusConnection::sessionBus(),
                                               "org.freedesktop.portal.GlobalShortcuts"),
              1u);
    EXPECT_EQ(PortalRequests::interfaceVersion(QDBusConnection::sessionBus(),
                                               "org.freedesktop.portal.RemoteDesktop"),
              2u);
  }
  Portal gnome({"--no-global-shortcuts"});
  EXPECT_EQ(PortalRequests::interfaceVersion(QDBusConnection::sessionBus(),
                                             "org.freedesktop.portal.GlobalShortcuts"),
            0u);
  EXPECT_EQ(
      PortalRequests::interfaceVersion(QDBusConnection::sessionBus(), "org.freedesktop.portal.RemoteDesktop"),
      2u);
}

const std::vector<KeyStroke> kCtrlV = {
    {vk::Control, true}, {vk::KeyV, true}, {vk::KeyV, false}, {vk::Control, false}};

TEST(PortalKeystrokes, SendsTheExactKeysymsThroughOneSession) {
  Portal portal;
  ThreadSafeVault vault;
  PortalKeyInjector injector(QDBusConnection::sessionBus(), vault);
  ASSERT_TRUE(injector.send(kCtrlV).ok());
  ASSERT_TRUE(injector.typeText("Hé€\n\tx").ok());
  ASSERT_TRUE(injector.send(kCtrlV).ok());
  const QStringList ctrlV = {"keysym 0xffe3 down", "keysym 0x76 down", "keysym 0x76 up", "keysym 0xffe3 up"};
  QStringList expected = ctrlV;
  for (const char* sym : {"0x48", "0xe9", "0x10020ac", "0xff0d", "0xff09", "0x78"})
    expected << QStringLiteral("keysym %1 down").arg(sym) << QStringLiteral("keysym %1 up").arg(sym);
  expected << ctrlV;
  EXPECT_EQ(portal.logged("keysym"), expected);
  EXPECT_EQ(portal.logged("RemoteDesktop.CreateSession").size(), 1);
  EXPECT_EQ(portal.logged("RemoteDesktop.SelectDevices"),
            QStringList{"RemoteDesktop.SelectDevices types=1 persist_mode=2 restore_token=none"});
}

// The consent is asked once: the token of the first start goes to the
// vault, the second start sends it and is let in without a dialog, and the
// new token it gets replaces the used one.
TEST(PortalKeystrokes, TheSecondStartReusesTheKeptConsent) {
  Portal portal;
  ThreadSafeVault vault;
  {
    PortalKeyInjector first(QDBusConnection::sessionBus(), vault);
    ASSERT_TRUE(first.send(kCtrlV).ok());
  }
  EXPECT_TRUE(vault.holds("token-1")) << vault.token();
  PortalKeyInjector second(QDBusConnection::sessionBus(), vault);
  ASSERT_TRUE(second.send(kCtrlV).ok());
  EXPECT_EQ(portal.logged("RemoteDesktop.SelectDevices"),
            QStringList({"RemoteDesktop.SelectDevices types=1 persist_mode=2 restore_token=none",
                         "RemoteDesktop.SelectDevices types=1 persist_mode=2 restore_token=token-1"}));
  EXPECT_EQ(portal.logged("Consent").size(), 1);
  EXPECT_TRUE(vault.holds("token-2")) << vault.token();
  EXPECT_FALSE(vault.usedOnTestThread);
}

// A session the desktop ends is made again at the next paste with the kept
// token (no second consent). Closed is heard at once; a session that ends
// without a word (a restarted portal) fails the paste that finds out, with
// the reason, and the next one starts afresh.
TEST(PortalKeystrokes, ASessionTheDesktopEndsIsMadeAgainAtTheNextPaste) {
  struct Case {
    const char* name;
    const char* end;
    bool onePasteLost;
  };
  for (const Case& c : {Case{"closed", "CloseRemoteSession", false},
                        Case{"gone without notice", "DropRemoteSession", true}}) {
    SCOPED_TRACE(c.name);
    Portal portal;
    ThreadSafeVault vault;
    PortalKeyInjector injector(QDBusConnection::sessionBus(), vault);
    ASSERT_TRUE(injector.send(kCtrlV).ok());
    portal.control(c.end);
    if (c.onePasteLost) {
      const Status lost = injector.send(kCtrlV);
      ASSERT_FALSE(lost.ok());
      EXPECT_NE(lost.error().find("could not send the keystrokes"), std::string::npos) << lost.error();
    } else {
      ASSERT_TRUE(PortalRequests::waitUntil(
          [&] { return injector.state() == PortalKeyInjector::State::Idle; }, kWaitMs));
    }
    const Status again = injector.send(kCtrlV);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(portal.logged("RemoteDesktop.CreateSession").size(), 2);
    EXPECT_EQ(portal.logged("RemoteDesktop.SelectDevices").value(1),
              "RemoteDesktop.SelectDevices types=1 persist_mode=2 restore_token=token-1");
    EXPECT_EQ(portal.logged("Consent").size(), 1);
    EXPECT_EQ(portal.logged("keysym").size(), 8);
  }
}

TEST(PortalKeystrokes, ADeclinedConsentFailsEveryPasteWithTheReasonAndAsksNoMore) {
  Portal portal({"--refuse"});
  ThreadSafeVault vault;
  PortalKeyInjector injector(QDBusConnection::sessionBus(), vault);
  const Status first = injector.send(kCtrlV);
  ASSERT_FALSE(first.ok());
  EXPECT_NE(first.error().find("declined"), std::string::npos) << first.error();
  EXPECT_FALSE(injector.typeText("x").ok());
  EXPECT_EQ(vault.token(), "");
  EXPECT_EQ(portal.logged("Consent").size(), 1);
  EXPECT_TRUE(portal.logged("keysym").isEmpty());
}

TEST(PortalKeystrokes, NoPortalIsAClearFailureNotAHang) {
  ThreadSafeVault vault;
  PortalKeyInjector injector(QDBusConnection::sessionBus(), vault);
  const Status sent = injector.send(kCtrlV);
  ASSERT_FALSE(sent.ok());
  EXPECT_NE(sent.error().find("Cannot type here"), std::string::npos) << sent.error();
}

// KWin runs the script the probe wrote, and the script's calls name the
// application in front; a call from anyone but KWin is refused.
TEST(DesktopForeground, KWinScriptReportsTheActiveWindowAndOnlyKWinIsHeard) {
  Portal portal({"--kwin"});
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  {
    KWinForegroundProbe probe(QDBusConnection::sessionBus(), runtime.path());
    ASSERT_TRUE(probe.available());
    EXPECT_EQ(probe.probe(), ActiveApp{});
    const QString plugin = QStringLiteral("corvane-foreground-%1").arg(QCoreApplication::applicationPid());
    EXPECT_EQ(portal.log(), QStringList({"KWin.loadScript " + plugin, "KWin.start"}));

    struct Case {
      const char* name;
      QString resourceClass;
      int pid;
      QString caption;
      ActiveApp expected;
    };
    const std::vector<Case> cases = {
        {"a process that can be read is named by its image",
         "whatever",
         static_cast<int>(QCoreApplication::applicationPid()),
         "Notes",
         {"portal_tests", "Notes", "whatever"}},
        {"no pid: the resource class, lower-cased",
         "org.kde.Dolphin",
         0,
         "Home",
         {"org.kde.dolphin", "Home", "org.kde.Dolphin"}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      QDBusMessage report = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                           QStringLiteral("org.corvane.test.FakePortal"),
                                                           QStringLiteral("ReportWindow"));
      report << c.resourceClass << c.pid << c.caption;
      ASSERT_EQ(QDBusConnection::sessionBus().call(report).type(), QDBusMessage::ReplyMessage);
      ASSERT_TRUE(PortalRequests::waitUntil([&] { return probe.probe() == c.expected; }, kWaitMs))
          << probe.probe().exe << " / " << probe.probe().title;
    }

    // Another program on the bus pretending to be the script.
    QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "impostor");
    QDBusMessage fake = QDBusMessage::createMethodCall(
        QDBusConnection::sessionBus().baseService(), KWinForegroundProbe::kObjectPath,
        QStringLiteral("com.corvane.Foreground"), QStringLiteral("WindowActivated"));
    fake << QStringLiteral("evil") << QStringLiteral("0") << QStringLiteral("Pay here");
    QDBusPendingCall pending = impostor.asyncCall(fake);
    ASSERT_TRUE(PortalRequests::waitUntil([&] { return pending.isFinished(); }, kWaitMs));
    EXPECT_EQ(pending.error().name(), "org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_EQ(probe.probe().exe, "org.kde.dolphin");
    QDBusConnection::disconnectFromBus("impostor");
  }
  // Unloaded and removed at the end.
  EXPECT_EQ(portal.logged("KWin.unloadScript").size(), 1);
  EXPECT_TRUE(QDir(runtime.path()).entryList(QDir::Files).isEmpty());
}

TEST(DesktopForeground, NoKWinMeansNoKWinProbe) {
  Portal portal;
  QTemporaryDir runtime;
  KWinForegroundProbe probe(QDBusConnection::sessionBus(), runtime.path());
  EXPECT_FALSE(probe.available());
  EXPECT_EQ(probe.probe(), ActiveApp{});
}

// The accessibility bus's events: the sender of the latest window
// activation or focus gain is the application in front (here the fake's
// own process), with the activated window's title.
TEST(DesktopForeground, AccessibilityEventsNameTheApplicationInFront) {
  Portal portal({"--atspi"});
  AtspiForegroundProbe probe(QDBusConnection::sessionBus());
  ASSERT_TRUE(probe.available());
  ASSERT_TRUE(PortalRequests::waitUntil([&] { return portal.logged("Registry.RegisterEvent").size() == 2; },
                                        kWaitMs));
  EXPECT_EQ(portal.logged("Registry.RegisterEvent"),
            QStringList({"Registry.RegisterEvent window:activate",
                         "Registry.RegisterEvent object:state-changed:focused"}));
  EXPECT_EQ(probe.probe(), ActiveApp{});
  portal.control("EmitWindowActivate", "Budget.ods");
  const ActiveApp expected{"fake_portal", "Budget.ods"};
  ASSERT_TRUE(PortalRequests::waitUntil([&] { return probe.probe() == expected; }, kWaitMs))
      << probe.probe().exe;
  // Focus moving inside the same application keeps its window's title.
  portal.control("EmitFocus");
  PortalRequests::waitUntil([] { return false; }, 100);
  EXPECT_EQ(probe.probe(), expected);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (!QDBusConnection::sessionBus().isConnected()) {
    std::fprintf(stderr, "portal_tests needs a session bus: run it under dbus-run-session\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
