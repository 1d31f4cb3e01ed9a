// The host's dispatch of bridge commands: the command table held against
// the shared catalogue, the caller and argument checks, and what handlers
// of each subject do to the platform (recording fakes) and the pages (the
// events and later answers each window's bridge sends).
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <fstream>
#include <map>
#include <set>

#include "app/bridge.hpp"
#include "app/commands/command_table.hpp"
#include "app/host.hpp"
#include "core/injection.hpp"
#include "platform/fake/platform.hpp"

using namespace corvane;

namespace {

const WindowSettings kTestWindows[] = {
    {.label = "main", .page = "index.html", .title = "Main", .size = {400, 300}},
    {.label = "overlay",
     .page = "overlay.html",
     .title = "Overlay",
     .size = {420, 720},
     .resizable = false,
     .visible = false},
    {.label = "pill", .page = "pill.html", .title = "Pill", .size = {180, 112}, .resizable = false},
};

// A host with its three windows; each window's bridge records the events
// and the later answers its page would get.
struct Rig {
  FakePlatform fakes;
  QTemporaryDir data;
  StoreService stores{data.path()};
  OriginPolicy policy{"corvane://app", {}};
  QWebEngineProfile profile;
  Host host{fakes.platform, stores, policy};
  std::map<std::string, std::unique_ptr<AppWindow>> windows;
  std::map<std::string, std::vector<std::string>> events;  // window → "event payload"
  std::vector<std::string> later;                          // answers that followed

  explicit Rig(bool bridges = true) {
    for (const auto& settings : kTestWindows) {
      auto window = std::make_unique<AppWindow>(settings, &profile, policy);
      const std::string label = settings.label.toStdString();
      if (bridges) {
        auto* bridge = new BridgeObject([](const QString&, const QString&) { return QString(); },
                                        [] { return BridgeObject::PageReach::Ours; }, window.get());
        QObject::connect(bridge, &BridgeObject::event,
                         [this, label](const QString& name, const QString& payload) {
                           events[label].push_back(name.toStdString() + " " + payload.toStdString());
                         });
        QObject::connect(bridge, &BridgeObject::answered,
                         [this](int, const QString& answer) { later.push_back(answer.toStdString()); });
        window->setBridge(bridge);
      }
      host.addWindow(window.get());
      windows[label] = std::move(window);
    }
  }

  AppWindow& window(const std::string& label) { return *windows.at(label); }

  std::string call(const std::string& from, const std::string& name, const Json& args = nullptr) {
    return host.dispatch(window(from), name, args).toStdString();
  }

  // Runs the event loop until `count` later answers came (or `ms` passed).
  void waitForLater(std::size_t count, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (later.size() < count && timer.elapsed() < ms)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
};

Json parse(const std::string& text) { return Json::parse(text); }

}  // namespace

// Each command of the shared list has exactly one entry with exactly one
// handler, every entry is on the list, and the windows agree.
TEST(CommandTable, EveryCatalogueEntryHasOneHandlerAndEveryHandlerAnEntry) {
  std::ifstream in(CORVANE_CATALOGUE_JSON);
  ASSERT_TRUE(in) << CORVANE_CATALOGUE_JSON;
  const Json shared = Json::parse(in);
  std::set<std::string> listed;
  for (const auto& c : shared["commands"]) {
    const std::string name = c["name"];
    listed.insert(name);
    int entries = 0;
    for (const auto& e : commandTable()) entries += e.name == name;
    EXPECT_EQ(entries, 1) << name;
    const CommandEntry* entry = findCommandEntry(name);
    if (!entry) continue;
    EXPECT_EQ((entry->handler != nullptr) + (entry->deferred != nullptr) + (entry->text != nullptr), 1)
        << name << ": one handler, of one kind";
    unsigned windows = 0;
    // An entry without a window list is the main page's alone.
    for (const auto& w : c.value("windows", Json::array({"main"})))
      windows |= windowBit(w.get<std::string>());
    EXPECT_EQ(entry->windows, windows) << name;
    EXPECT_NE(findCommand(name), nullptr) << name << " has no argument list";
  }
  for (const auto& e : commandTable()) EXPECT_TRUE(listed.contains(std::string(e.name))) << e.name;
}

// The overlay and the pill render model output: they reach their own window,
// the overlay and pill commands, events and clipboard writes, nothing else.
TEST(CommandTable, WindowsReachOnlyWhatTheyNeed) {
  const std::set<std::string> shared = {
      "show_overlay",
      "hide_overlay",
      "is_overlay_free",
      "set_overlay_layout",
      "save_overlay_free_bounds",
      "overlay_append_token",
      "overlay_stream_end",
      "overlay_sync_chat",
      "show_recording_pill",
      "hide_recording_pill",
      "ensure_pill_visible",
      "set_pill_state",
      "set_pill_disabled",
      "clipboard_write_text",
      "emit",
      "emit_to",
      "window_minimize",
      "window_hide",
      "window_show",
      "window_set_focus",
      "window_inner_size",
      "window_outer_position",
      "window_scale_factor",
      "window_set_size",
      "window_start_dragging",
      "window_set_ignore_cursor_events",
  };
  for (const auto& c : commandTable()) {
    const std::string name(c.name);
    EXPECT_TRUE(checkCaller(name, c.windows, "main")) << name;
    EXPECT_EQ(bool(checkCaller(name, c.windows, "overlay")), shared.contains(name)) << name;
    EXPECT_EQ(bool(checkCaller(name, c.windows, "pill")), shared.contains(name)) << name;
    EXPECT_FALSE(checkCaller(name, c.windows, "")) << name;
  }
}

// Refusals come before any handler: nothing reaches the platform.
TEST(Dispatch, RefusesUnknownCommandsForeignCallersAndBadArguments) {
  Rig rig;
  struct Case {
    const char* from;
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
      {"main", "no_such_command", nullptr, "command no_such_command not found"},
      {"overlay",
       "secret_get",
       {{"account", "groq"}},
       "command secret_get is not available to the overlay window"},
      {"pill", "simulate_paste", nullptr, "command simulate_paste is not available to the pill window"},
      {"main", "secret_set", {{"account", "groq"}}, "invalid args `secret` for command `secret_set`"},
      {"main", "simulate_copy", Json::array(),
       "invalid arguments for command `simulate_copy`: expected an object"},
  };
  for (const auto& c : cases) {
    const Json reply = parse(rig.call(c.from, c.command, c.args));
    ASSERT_TRUE(reply.contains("err")) << c.command << ": " << reply.dump();
    EXPECT_EQ(reply["err"].get<std::string>().rfind(c.error, 0), 0u) << reply.dump();
  }
  EXPECT_TRUE(rig.fakes.keyInjector.batches.empty());
  EXPECT_TRUE(rig.fakes.credentials.items.empty());
  rig.waitForLater(1, 300);  // a refused deferred command answers nothing later
  EXPECT_TRUE(rig.later.empty());
}

TEST(Dispatch, CopyAndPasteSendTheShortcutOfTheTarget) {
  Rig rig;
  FakeKeyInjector& keys = rig.fakes.keyInjector;
  EXPECT_EQ(parse(rig.call("main", "simulate_copy")), Json({{"ok", nullptr}}));
  EXPECT_EQ(keys.batches, (std::vector{copyPressStrokes(), copyReleaseStrokes()}));

  // A terminal target: the shifted shortcuts, where this platform's terminals use them.
  keys.batches.clear();
  keys.shiftedTerminalShortcuts = true;
  (void)rig.call("main", "simulate_copy", {{"terminal", true}});
  EXPECT_EQ(keys.batches, (std::vector{copyShiftedPressStrokes(), copyShiftedReleaseStrokes()}));
  keys.batches.clear();
  (void)rig.call("main", "simulate_paste", {{"terminal", true}});
  (void)rig.call("main", "simulate_paste", {{"terminal", false}});
  (void)rig.call("main", "simulate_paste_plain");
  EXPECT_EQ(keys.batches, (std::vector{pastePlainStrokes(), pasteStrokes(), pastePlainStrokes()}));
  // Each paste names its target as the reader that counts.
  EXPECT_EQ(rig.fakes.clipboardReads.targetsTaken, 3);

  // The backend's own words reach the page; the second batch of a copy is
  // not sent after the first failed.
  keys.batches.clear();
  keys.failFromBatch = 0;
  EXPECT_EQ(parse(rig.call("main", "simulate_copy")),
            Json({{"err", "the fake injector refused the keystrokes"}}));
  EXPECT_EQ(keys.batches.size(), 1u);
}

// paste_text: the clipboard (and PRIMARY for Shift+Insert, where there is
// one) holds the text before the method's keystrokes go, in one call;
// "type" types the text and leaves the clipboard alone.
TEST(Dispatch, PasteTextByMethod) {
  Rig rig;
  FakeKeyInjector& keys = rig.fakes.keyInjector;
  keys.shiftedTerminalShortcuts = true;
  QClipboard* clipboard = QGuiApplication::clipboard();
  const struct {
    const char* method;
    bool terminal;
    std::vector<KeyStroke> strokes;
  } cases[] = {
      {"ctrl_v", false, pasteStrokes()},
      {"ctrl_v", true, pastePlainStrokes()},  // a terminal's paste, as simulate_paste
      {"ctrl_shift_v", false, pastePlainStrokes()},
      {"shift_insert", false, pasteShiftInsertStrokes()},
  };
  for (const auto& c : cases) {
    keys.batches.clear();
    const std::string text = std::string("text for ") + c.method;
    EXPECT_EQ(parse(rig.call("main", "paste_text",
                             {{"text", text}, {"method", c.method}, {"terminal", c.terminal}})),
              Json({{"ok", nullptr}}))
        << c.method;
    EXPECT_EQ(keys.batches, std::vector<std::vector<KeyStroke>>{c.strokes}) << c.method;
    EXPECT_EQ(clipboard->text().toStdString(), text) << c.method;
    if (std::string(c.method) == "shift_insert" && clipboard->supportsSelection())
      EXPECT_EQ(clipboard->text(QClipboard::Selection).toStdString(), text);
  }
  EXPECT_EQ(rig.fakes.clipboardReads.targetsTaken, 4);
  EXPECT_EQ(rig.fakes.clipboardReads.resets, 4);

  keys.batches.clear();
  clipboard->setText("the user's");
  const std::string sentence =
      "Gr\xC3\xBC\xC3\x9F"
      "e, caf\xC3\xA9 \xE2\x80\x94 na\xC3\xAFve";
  EXPECT_EQ(parse(rig.call("main", "paste_text", {{"text", sentence}, {"method", "type"}})),
            Json({{"ok", nullptr}}));
  EXPECT_EQ(keys.typed, std::vector<std::string>{sentence});
  EXPECT_TRUE(keys.batches.empty());
  EXPECT_EQ(clipboard->text().toStdString(), "the user's");

  keys.refuseTyping = true;
  EXPECT_EQ(parse(rig.call("main", "paste_text", {{"text", "x"}, {"method", "type"}})),
            Json({{"err", "the fake injector refused to type"}}));
  EXPECT_EQ(parse(rig.call("main", "paste_text", {{"text", "x"}, {"method", "ctrl+v"}})),
            Json({{"err", "Unknown paste method: ctrl+v"}}));
  EXPECT_EQ(clipboard->text().toStdString(), "the user's") << "a refused method writes nothing";
  EXPECT_TRUE(parse(rig.call("pill", "paste_text", {{"text", "x"}, {"method", "ctrl_v"}})).contains("err"));

  // The PRIMARY owner as the platform tells it.
  rig.fakes.primarySelection.ownedByFront = true;
  const Json primary = parse(rig.call("main", "primary_selection"))["ok"];
  EXPECT_EQ(primary["available"], clipboard->supportsSelection());
  EXPECT_EQ(primary["fromFront"], clipboard->supportsSelection());
}

// The players a recording paused are noted in the data folder until they
// are resumed; what a run left noted is resumed at the next start.
TEST(Dispatch, MediaPausedAndResumedAndLeftOversResumed) {
  Rig rig;
  FakeMediaPlayers& players = rig.fakes.mediaPlayers;
  const QString noted = QDir(rig.data.path()).filePath("paused-players.json");
  players.playing = {"org.mpris.MediaPlayer2.one", "org.mpris.MediaPlayer2.two"};
  EXPECT_EQ(parse(rig.call("main", "media_pause")),
            Json({{"ok", {"org.mpris.MediaPlayer2.one", "org.mpris.MediaPlayer2.two"}}}));
  EXPECT_TRUE(QFile::exists(noted));
  // A second recording's pause adds to the note; the resume takes all.
  players.playing = {"org.mpris.MediaPlayer2.three"};
  (void)rig.call("main", "media_pause");
  EXPECT_EQ(parse(rig.call("main", "media_resume")), Json({{"ok", nullptr}}));
  EXPECT_EQ(players.resumed, (std::vector<std::vector<std::string>>{{"org.mpris.MediaPlayer2.one",
                                                                     "org.mpris.MediaPlayer2.two",
                                                                     "org.mpris.MediaPlayer2.three"}}));
  EXPECT_FALSE(QFile::exists(noted));
  (void)rig.call("main", "media_resume");
  EXPECT_EQ(players.resumed.size(), 1u) << "nothing left to resume";

  // A run that ended mid-recording: its note is resumed at the start.
  players.playing = {"org.mpris.MediaPlayer2.one"};
  (void)rig.call("main", "media_pause");
  rig.host.mediaPause().resumeLeftOver();
  EXPECT_EQ(players.resumed.back(), std::vector<std::string>{"org.mpris.MediaPlayer2.one"});

  players.unavailable = true;
  EXPECT_EQ(parse(rig.call("main", "media_pause")),
            Json({{"err", "No session bus to reach the media players"}}));
  EXPECT_TRUE(parse(rig.call("pill", "media_pause")).contains("err"));
}

TEST(Dispatch, HotkeysAndTheApplicationInFront) {
  Rig rig;
  rig.fakes.foreground.app = {.exe = "kate", .title = "notes.txt", .windowClass = "kate"};
  EXPECT_EQ(parse(rig.call("main", "get_active_app")),
            Json({{"ok", {{"exe", "kate"}, {"title", "notes.txt"}, {"windowClass", "kate"}}}}));

  const Json binding = [](int vk) {
    return Json{{"vk", vk}, {"ctrl", false}, {"alt", false}, {"shift", false}, {"win", false}};
  }(0x76);
  const Json hotkeys = {{"transcribe", binding}, {"askAi", binding}, {"transform", binding}};
  ASSERT_EQ(parse(rig.call("main", "set_hotkeys", {{"hotkeys", hotkeys}})), Json({{"ok", nullptr}}));
  EXPECT_EQ(rig.host.dispatcher().hotkeys().transcribe.vk, 0x76u);
  EXPECT_EQ(rig.fakes.keyHook.swallowed(),
            HotkeyDispatcher::swallowedBindings(rig.host.dispatcher().hotkeys()));
}

// The vault answers later, on the caller's bridge, in the order of the calls.
TEST(Dispatch, VaultCommandsAnswerLaterThroughTheBridge) {
  Rig rig;
  const Json first = parse(rig.call("main", "secret_set", {{"account", "groq_api_key"}, {"secret", "sk-1"}}));
  ASSERT_TRUE(first.contains("pending")) << first.dump();
  (void)rig.call("main", "secret_get", {{"account", "groq_api_key"}});
  (void)rig.call("main", "secret_get", {{"account", "missing"}});
  (void)rig.call("main", "secret_delete", {{"account", "groq_api_key"}});
  rig.waitForLater(4);
  EXPECT_EQ(rig.later, (std::vector<std::string>{R"({"ok":null})", R"({"ok":"sk-1"})", R"({"ok":null})",
                                                 R"({"ok":null})"}));
  EXPECT_TRUE(rig.fakes.credentials.items.empty());

  rig.later.clear();
  rig.fakes.credentials.failWith = "no Secret Service";
  (void)rig.call("main", "secret_get", {{"account", "groq_api_key"}});
  rig.waitForLater(1);
  EXPECT_EQ(rig.later, std::vector<std::string>{R"({"err":"no Secret Service"})"});
}

TEST(Dispatch, ADeferredCommandNeedsTheCallersBridge) {
  Rig rig(false);
  EXPECT_EQ(parse(rig.call("main", "store_save", {{"path", "corvane-data.json"}})),
            Json({{"err", "the calling window has no bridge"}}));
  // One that answers at once does not.
  EXPECT_EQ(parse(rig.call("main", "autostart_is_enabled")), Json({{"ok", false}}));
}

TEST(Dispatch, StoreCommandsAndTheDeferredSave) {
  Rig rig;
  ASSERT_EQ(parse(rig.call("main", "store_set", {{"path", "corvane-data.json"}, {"key", "k"}, {"value", 7}})),
            Json({{"ok", nullptr}}));
  EXPECT_EQ(parse(rig.call("main", "store_get", {{"path", "corvane-data.json"}, {"key", "k"}})),
            Json({{"ok", 7}}));
  EXPECT_TRUE(parse(rig.call("main", "store_save", {{"path", "corvane-data.json"}})).contains("pending"));
  rig.waitForLater(1);
  EXPECT_EQ(rig.later, std::vector<std::string>{R"({"ok":null})"});
  EXPECT_TRUE(QFile::exists(rig.data.filePath("corvane-data.json")));
  // Splice items may be absent: refused by the store, never read from nothing.
  EXPECT_TRUE(
      parse(
          rig.call(
              "main", "store_splice",
              {{"path", "corvane-data.json"}, {"key", "k"}, {"start", 0}, {"deleteCount", 0}, {"length", 0}}))
          .contains("err"));
  // Downloaded speech models are the program's too: a wipe takes them and their folder.
  ASSERT_TRUE(QDir(rig.data.path()).mkpath("models"));
  for (const char* name : {"models/ggml-tiny.en.bin", "models/ggml-base.bin.part"}) {
    QFile f(rig.data.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(parse(rig.call("main", "wipe_data_folder")), Json({{"ok", nullptr}}));
  EXPECT_FALSE(QFile::exists(rig.data.filePath("corvane-data.json")));
  EXPECT_FALSE(QFileInfo::exists(rig.data.filePath("models")));
}

// The checked origin reaches the connector page's policy; a refused one
// changes nothing.
TEST(Dispatch, CustomServerOriginIsCheckedBeforeItIsTakenOn) {
  Rig rig;
  std::vector<std::string> taken;
  rig.host.onCustomApiOrigin = [&](const std::string& origin) { taken.push_back(origin); };
  EXPECT_EQ(parse(rig.call("main", "set_custom_api_origin", {{"origin", "http://127.0.0.1:8000"}})),
            Json({{"ok", nullptr}}));
  EXPECT_TRUE(parse(rig.call("main", "set_custom_api_origin", {{"origin", "http://llm.example.com"}}))
                  .contains("err"));
  EXPECT_EQ(taken, std::vector<std::string>{"http://127.0.0.1:8000"});
}

TEST(Dispatch, StartAtLoginAndTheClipboardReadCounter) {
  Rig rig;
  EXPECT_EQ(parse(rig.call("main", "autostart_enable")), Json({{"ok", nullptr}}));
  EXPECT_TRUE(rig.fakes.autostart.enabled);
  EXPECT_EQ(parse(rig.call("main", "autostart_is_enabled")), Json({{"ok", true}}));

  rig.fakes.clipboardReads.count = 2;
  EXPECT_EQ(parse(rig.call("main", "clipboard_read_count")), Json({{"ok", 2}}));
  // New text on the clipboard starts the count again (the overlay may copy too).
  EXPECT_EQ(parse(rig.call("overlay", "clipboard_write_text", {{"text", "answer"}})),
            Json({{"ok", nullptr}}));
  EXPECT_EQ(rig.fakes.clipboardReads.resets, 1);
  EXPECT_EQ(parse(rig.call("main", "clipboard_read_count")), Json({{"ok", 0}}));
}

// The pill's state reaches every page, and its input region follows: clicks
// only in hands-free, and only once the page asked for them.
TEST(Dispatch, PillStateDrivesItsInputRegion) {
  Rig rig;
  rig.host.preparePill();
  FakeWindowStacking& stacking = rig.fakes.stacking;
  const auto lastRegion = [&] {
    std::lock_guard lock(stacking.mu);
    return stacking.regions.back().second;
  };
  EXPECT_EQ(lastRegion(), IntRect{});

  ASSERT_EQ(parse(rig.call("main", "set_pill_state", {{"state", "handsfree"}})), Json({{"ok", nullptr}}));
  EXPECT_EQ(rig.events["pill"].back(), R"(pill-state {"state":"handsfree"})");
  EXPECT_EQ(rig.events["main"].back(), R"(pill-state {"state":"handsfree"})");
  (void)rig.call("pill", "window_set_ignore_cursor_events", {{"ignore", false}});
  const auto band = lastRegion();
  ASSERT_TRUE(band.has_value());
  EXPECT_GT(band->width, 0);
  EXPECT_GT(band->height, 0);

  (void)rig.call("main", "show_recording_pill");
  EXPECT_EQ(lastRegion(), IntRect{});
  EXPECT_EQ(rig.events["pill"],
            (std::vector<std::string>{R"(pill-state {"state":"idle"})", R"(pill-state {"state":"handsfree"})",
                                      R"(pill-state {"state":"recording"})",
                                      R"(pill-recording {"recording":true})", "pill-visibility true"}));

  ASSERT_EQ(parse(rig.call("overlay", "set_pill_disabled", {{"disabled", true}})), Json({{"ok", nullptr}}));
  EXPECT_FALSE(rig.window("pill").isVisible());
  ASSERT_EQ(parse(rig.call("overlay", "set_pill_disabled", {{"disabled", false}})), Json({{"ok", nullptr}}));
  EXPECT_TRUE(rig.window("pill").isVisible());
  EXPECT_EQ(rig.events["pill"].back(), R"(pill-recording {"recording":false})");
}

TEST(Dispatch, OverlayShowsDockedOrFreeAndRelaysTheAnswer) {
  Rig rig;
  rig.host.prepareOverlay();
  AppWindow& overlay = rig.window("overlay");
  EXPECT_FALSE(overlay.isVisible());
  ASSERT_EQ(parse(rig.call("main", "set_overlay_layout", {{"position", "left"}, {"free", false}})),
            Json({{"ok", nullptr}}));
  EXPECT_EQ(parse(rig.call("main", "set_overlay_layout", {{"position", "middle"}, {"free", false}})),
            Json({{"err", "invalid overlay position: middle"}}));
  EXPECT_EQ(parse(rig.call("main", "show_overlay")), Json({{"ok", nullptr}}));
  EXPECT_TRUE(overlay.isVisible());
  EXPECT_TRUE(rig.host.overlayVisible());
  EXPECT_EQ(rig.events["overlay"].back(), "overlay-drag-enabled false");
  // Docked: the user's bounds are not kept.
  EXPECT_EQ(parse(rig.call("overlay", "save_overlay_free_bounds")), Json({{"ok", nullptr}}));
  EXPECT_EQ(rig.events["overlay"].back(), "overlay-drag-enabled false");

  (void)rig.call(
      "main", "overlay_sync_chat",
      {{"continuous", true}, {"messages", {{{"role", "user"}, {"content", "hi"}, {"model", "x"}}}}});
  (void)rig.call("main", "overlay_append_token", {{"token", "Hel"}});
  EXPECT_EQ(rig.events["overlay"].back(), R"(append-token "Hel")");
  EXPECT_EQ(*(rig.events["overlay"].end() - 2),
            R"(sync-chat {"continuous":true,"messages":[{"content":"hi","role":"user"}]})");

  EXPECT_EQ(parse(rig.call("overlay", "hide_overlay")), Json({{"ok", nullptr}}));
  EXPECT_FALSE(rig.host.overlayVisible());
}

// Page events go from their senders to their receivers only.
TEST(Dispatch, PageEventsReachTheirReceivers) {
  Rig rig;
  EXPECT_EQ(parse(rig.call("pill", "emit", {{"event", "pill-confirm"}, {"payload", 1}})),
            Json({{"ok", nullptr}}));
  EXPECT_EQ(rig.events["main"], std::vector<std::string>{"pill-confirm 1"});
  EXPECT_TRUE(rig.events["overlay"].empty());

  (void)rig.call("main", "emit_to", {{"target", "pill"}, {"event", "hotkeys-changed"}});
  EXPECT_EQ(rig.events["pill"], std::vector<std::string>{"hotkeys-changed null"});
  EXPECT_TRUE(rig.events["overlay"].empty());

  EXPECT_EQ(parse(rig.call("overlay", "emit", {{"event", "f8-start"}})),
            Json({{"err", "event f8-start is sent by the host only"}}));
  EXPECT_EQ(parse(rig.call("main", "emit_to", {{"target", ""}, {"event", "hotkeys-changed"}})),
            Json({{"err", "emit_to needs a window label"}}));
}
