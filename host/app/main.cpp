// Composition root: the process starts here, in order, then runs the event
// loop. Start-up: the command line (--version and --help end here), the browser
// switches, the application and its single instance, the platform backends,
// the page profile and its bridge script, the three windows with their
// bridges, the microphone permission, the pill's page first, then the main
// and overlay pages, the tray; last the hotkeys go live and the threads
// start. Threads: the UI thread runs the toolkit, the windows, every bridge
// command (commands/), events, the tray and the timers, and is the only
// thread that touches a window. The key hook thread runs the platform's
// hook and the hotkey dispatcher; it never waits for the UI thread (what
// it does on the UI thread is queued). The pill keeper thread re-raises the
// pill whenever the desktop changed (pill_keeper.hpp). The vault thread runs
// the credential store's calls, the clip reader thread reads kept clips,
// the store's writer thread formats and writes store files, and the speech
// thread loads the offline model and transcribes; each answers through the
// UI thread. The platform's signal thread hands termination requests to the
// UI thread as well; the web engine runs its own threads and processes.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "app/app_window.hpp"
#include "app/bridge.hpp"
#include "app/downloads.hpp"
#include "app/host.hpp"
#include "app/page_recovery.hpp"
#include "app/page_scheme.hpp"
#include "app/single_instance.hpp"
#include "app/store_service.hpp"
#include "app/tray.hpp"
#include "app/ui_call.hpp"
#include "core/app_config.hpp"
#include "core/command_line.hpp"
#include "core/desktop_session.hpp"
#include "core/origin.hpp"
#include "platform/motion_preference.hpp"
#include "platform/process.hpp"

using namespace corvane;

namespace {

constexpr const char* kIdentifier = "com.corvane.desktop";

// The browser switches, before any web view exists. The Windows
// variable is set as the program always sets it; the engine here reads
// QTWEBENGINE_CHROMIUM_FLAGS, where switches already present are kept, and
// gets the switches that keep the idle program small (engineSwitches).
//
// The windows are composited in software unless CORVANE_GPU=1: three small
// pages need no GPU, and leaving OpenGL out spares the start-up the loading
// of the system's GL driver (hundreds of milliseconds with a software GL)
// and the idle program the driver's memory. Variables the user set win.
//
// The engine on Linux does not read the desktop's reduced-motion wish, so
// it is read here, once (CORVANE_REDUCED_MOTION overrides it), and passed on
// as a switch; a change of the setting takes effect at the next start.
void setBrowserEnvironment() {
  qputenv("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
          QByteArray(kBrowserSwitches.data(), kBrowserSwitches.size()));
  const char* existing = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  const bool gpu = qEnvironmentVariableIntValue("CORVANE_GPU") == 1;
  const bool reducedMotion = reducedMotionWanted(std::getenv("CORVANE_REDUCED_MOTION"),
                                                 [] { return makeMotionPreference("")->reducedMotion(); });
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          QByteArray::fromStdString(engineSwitches(existing ? existing : "", !gpu, reducedMotion)));
  if (gpu) {
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  } else {
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
  }
}

// The web engine asks the toolkit for a shared OpenGL context even when it
// composites in software; without an OpenGL integration the toolkit warns
// that it cannot make one. That is the intended state, not a fault to show.
QtMessageHandler defaultMessageHandler = nullptr;
void dropSoftwareGlWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg &&
      message.startsWith(QLatin1String("QXcbIntegration: Cannot create platform OpenGL context")))
    return;
  defaultMessageHandler(type, context, message);
}

// On a Wayland session the windows stay on XWayland when it is there: the
// pill's click-through region, its keeping on top and the overlay's
// placement are X11 window work (the Wayland toolkit ignores those hints).
// The keys, keystrokes, clipboard and foreground probe follow the session
// (makePlatform). A platform the user chose (QT_QPA_PLATFORM) wins.
void keepWindowsOnXWayland() {
  const DesktopSession session = detectDesktopSession(std::getenv);
  if (session.wayland && session.xwayland && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "xcb");
}

QString dataFolder() { return QString::fromStdString(userDataFolder(kIdentifier)); }

const WindowSettings kWindows[] = {
    {.label = "main",
     .page = "index.html",
     .title = "Corvane",
     .size = {860, 620},
     .minimumSize = QSize(860, 620),
     .resizable = true,
     .transparent = false,
     .visible = true,
     .focusable = true,
     .alwaysOnTop = false,
     .inTaskbar = true},
    {.label = "overlay",
     .page = "overlay.html",
     .title = "Corvane Overlay",
     .size = {420, 720},
     .minimumSize = std::nullopt,
     .resizable = false,
     .transparent = true,
     .visible = false,
     .focusable = true,
     .alwaysOnTop = true,
     .inTaskbar = false},
    {.label = "pill",
     .page = "pill.html",
     .title = "Corvane Recording",
     .size = {180, 112},
     .minimumSize = std::nullopt,
     .resizable = false,
     .transparent = true,
     .visible = true,
     .focusable = false,
     .alwaysOnTop = true,
     .inTaskbar = false},
};

// A request to end the program (SIGINT/SIGTERM, Ctrl+C in a Windows
// console) ends the event loop like "Quit", so unsaved store changes are
// written and the threads stop. The request arrives on the platform's own
// thread and is handed to the UI thread.
void quitOnTerminationRequests() {
  onTerminationRequest([] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QApplication::exit(0); }, Qt::QueuedConnection);
  });
}

// The toolkit ends the process with exit() when the X server goes away (a
// logout). exit() destroys the program's statics while its threads and the
// web engine still run, a segmentation fault in waiting: write the stores
// and end at once instead. Set up on the UI thread before the event loop.
struct UnexpectedExit {
  StoreService* stores = nullptr;
  QThread* uiThread = nullptr;
  std::atomic<bool> mainReturned{false};
  std::atomic<bool> ending{false};
};
UnexpectedExit unexpectedExit;

// Runs in whichever thread lost the display first (an Xlib connection's I/O
// error) or called exit() (the toolkit's connection); a later caller waits
// here for the first to end the process. The stores belong to the UI thread:
// they are written there, or, when the UI thread does not answer within half
// a second (it may be waiting in here itself), directly.
void endAfterUnexpectedExit() {
  if (unexpectedExit.mainReturned.load() || !unexpectedExit.stores) return;
  if (unexpectedExit.ending.exchange(true)) {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));  // the first caller ends the process
  }
  StoreService* stores = unexpectedExit.stores;
  if (QThread::currentThread() == unexpectedExit.uiThread) {
    stores->flushAll();
  } else if (!callOnUi<bool>(
                 QCoreApplication::instance(),
                 [stores] {
                   stores->flushAll();
                   return true;
                 },
                 false, std::chrono::milliseconds(500))) {
    stores->flushAll();
  }
  std::cerr << "Corvane: the display went away; unsaved changes were written, ending\n" << std::flush;
  std::_Exit(1);
}

}  // namespace

int main(int argc, char* argv[]) {
  // --version, --help and mistakes end here: no display, no second instance.
  const CommandLineOutcome command = readCommandLine({argv + 1, argv + argc}, CORVANE_VERSION);
  if (!command.run) {
    std::cout << command.out << std::flush;
    std::cerr << command.err;
    return command.exitCode;
  }
  if (command.hotkey) {
    // A hotkey for the running copy: no window, no page, no second instance.
    QCoreApplication app(argc, argv);
    SingleInstance instance(kIdentifier);
    std::string problem;
    if (instance.sendHotkey(*command.hotkey, problem)) return 0;
    std::cerr << "corvane: " << problem << "\n";
    return 1;
  }
  keepWindowsOnXWayland();
  setBrowserEnvironment();
  if (qEnvironmentVariable("QT_XCB_GL_INTEGRATION") == QLatin1String("none"))
    defaultMessageHandler = qInstallMessageHandler(dropSoftwareGlWarning);
  registerPageScheme();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Corvane");
  QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
  QApplication::setDesktopFileName(kIdentifier);
  QApplication::setWindowIcon(QIcon(":/pages/icons/32x32.png"));
  QApplication::setQuitOnLastWindowClosed(false);

  SingleInstance instance(kIdentifier);
  if (!instance.acquire()) return instance.unreachable() ? 1 : 0;

  std::vector<std::string> warnings;
  const ProviderOrigins origins = providerOriginsFromEnv(std::getenv, &warnings);
  for (const auto& w : warnings) std::cerr << "Corvane: " << w << "\n";

  OriginPolicy policy{QString::fromUtf8(kAppOrigin.data(), kAppOrigin.size()), {}};
  QString pageBase = policy.appOrigin + "/";
  if (const char* dev = std::getenv("CORVANE_DEV_URL"); dev && *dev) {
    if (isLocalOrigin(dev) && isBareOrigin(dev)) {
      policy.devOrigin = QString::fromUtf8(dev);
      pageBase = policy.devOrigin + "/";
      std::cerr << "Corvane: warning: pages come from " << dev
                << " (CORVANE_DEV_URL); whatever serves that port can use the bridge\n";
    } else {
      std::cerr << "Corvane: CORVANE_DEV_URL must be a local origin such as http://127.0.0.1:5173; ignored\n";
    }
  }

  if (const char* port = std::getenv("QTWEBENGINE_REMOTE_DEBUGGING"); port && *port) {
    std::cerr << "Corvane: warning: remote debugging is on (QTWEBENGINE_REMOTE_DEBUGGING=" << port
              << "); whatever connects to it controls the pages and their bridge\n";
  }

  PlatformOptions options;
  options.executablePath = QCoreApplication::applicationFilePath().toStdString();
  Platform platform = makePlatform(options);

  // Pages keep nothing in the engine's own storage: the store files hold the data.
  auto* profile = new QWebEngineProfile(&app);
  const QString bridgeScript = bridgeBootstrapScript(QString::fromStdString(pageConfigJson(origins)));
  auto* pageScheme = new PageSchemeHandler(
      QString::fromStdString(contentSecurityPolicy(origins, !policy.devOrigin.isEmpty())),
      bridgeScript.toUtf8(), &app);
  profile->installUrlSchemeHandler(QByteArray(kAppScheme.data(), kAppScheme.size()), pageScheme);
  QWebEngineScript bootstrap;
  bootstrap.setName("corvane-bridge");
  bootstrap.setInjectionPoint(QWebEngineScript::DocumentCreation);
  bootstrap.setWorldId(QWebEngineScript::MainWorld);
  bootstrap.setRunsOnSubFrames(false);
  bootstrap.setSourceCode(bridgeScript);
  profile->scripts()->insert(bootstrap);
  auto* settings = profile->settings();
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);

  StoreService stores(dataFolder());
  Host host(platform, stores, policy);
  host.onCustomApiOrigin = [pageScheme](const std::string& origin) {
    pageScheme->setConnectorOrigin(QString::fromStdString(origin));
  };
  instance.onReveal = [&host] { host.revealMainWindow(); };
  instance.onHotkey = [&host](const HotkeyRequest& request) {
    host.dispatcher().onCommand(request.feature, request.command);
  };

  // The window set, each window with its bridge to the host.
  PageRecovery recovery;
  std::vector<std::unique_ptr<AppWindow>> windows;
  for (const auto& settings : kWindows) {
    auto window = std::make_unique<AppWindow>(settings, profile, policy);
    AppWindow* raw = window.get();
    auto* bridge = new BridgeObject(
        [&host, raw](const QString& name, const QString& args) { return host.handle(*raw, name, args); },
        [raw, &policy] {
          const WebPage* page = raw->webPage();
          if (!page) return BridgeObject::PageReach::Gone;
          return policy.allows(page->url()) ? BridgeObject::PageReach::Ours : BridgeObject::PageReach::Foreign;
        },
        window.get());
    window->setBridge(bridge);
    auto* channel = new QWebChannel(window.get());
    channel->registerObject("corvane", bridge);
    window->webPage()->setWebChannel(channel);
    window->onGeometryEvent = [&host, raw](const char* event, int a, int b) {
      host.reportGeometry(*raw, event, a, b);
    };
    host.addWindow(raw);
    recovery.watch(*raw);
    windows.push_back(std::move(window));
  }

  AppWindow* main = host.window("main");
  acceptDownloads(profile, main, main->webPage());

  // The microphone for the main page without a prompt. Only
  // the main page records; the overlay and the pill render model output and
  // get the refusal any other request gets.
  for (auto& window : windows) {
    WebPage* page = window->webPage();
    const bool records = window->label() == "main";
    const auto connection = QObject::connect(
        page, &QWebEnginePage::featurePermissionRequested, page,
        [page, &policy, records](const QUrl& origin, QWebEnginePage::Feature feature) {
          const bool ours = policy.allows(origin) || isLocalOrigin(origin.toString().toStdString());
          const bool grant = feature == QWebEnginePage::MediaAudioCapture && ours && records;
          // The engine has no prompt of its own: anything else is refused,
          // as it would be with no handler installed.
          page->setFeaturePermission(
              origin, feature,
              grant ? QWebEnginePage::PermissionGrantedByUser : QWebEnginePage::PermissionDeniedByUser);
        });
    if (!connection) {
      std::cerr << "WebView2: PermissionRequested handler failed on '" << window->label().toStdString()
                << "': cannot connect to the permission request signal\n";
    }
  }

  // The pill comes first, its page loading ahead of the others: the pill is
  // what says the program has started, and the first load and the first
  // shown web view each cost tens of milliseconds.
  AppWindow* pill = host.window("pill");
  pill->load(QUrl(pageBase + pill->settings().page));
  host.preparePill();
  for (auto& window : windows)
    if (window.get() != pill) window->load(QUrl(pageBase + window->settings().page));

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    main->move(area.center() - QPoint(main->width() / 2, main->height() / 2));
  }
  main->show();

  // The overlay is placed and hidden until a page shows it; the tray.
  host.prepareOverlay();
  Tray tray([&host] { host.revealMainWindow(); },
            [&host](const QString& page) {
              host.revealMainWindow();
              // A page still loading misses it and opens on its first page.
              (void)host.emitAll("navigate", page.toStdString());
            },
            // The menu closes first, so the application in front gets the
            // focus back before the page pastes into it.
            [&host] {
              if (auto sent = host.emitTo("main", "paste-last-transcription", nullptr); !sent)
                std::cerr << "Corvane: " << sent.error() << "\n";
            },
            [] { QApplication::exit(0); });
  if (!tray.create())
    std::cerr << "Corvane: no notification area yet; the tray icon follows when one appears\n";
  recovery.onGaveUp = [&tray, &recovery] {
    tray.offerReload([&recovery] { recovery.reloadAll(); },
                     QStringLiteral("Corvane's windows stopped working several times in a row. Choose "
                                    "\u201cReload\u201d here or in the tray menu to start them again."));
  };

  quitOnTerminationRequests();
  unexpectedExit.stores = &stores;
  unexpectedExit.uiThread = QThread::currentThread();
  std::atexit(endAfterUnexpectedExit);
  setDisplayLossHandler(endAfterUnexpectedExit);

  // Players a run that ended mid-recording left paused play again.
  host.mediaPause().resumeLeftOver();
  // Everything is in place: the hotkeys act from now on.
  host.enableHotkeys();
  host.startThreads();

  const int code = app.exec();
  host.stopThreads();
  host.mediaPause().resume();
  for (auto& window : windows) window->setQuitting();
  stores.flushAll();
  unexpectedExit.mainReturned.store(true);
  return code;
}
