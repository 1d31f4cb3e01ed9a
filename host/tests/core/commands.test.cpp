#include "core/commands.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <variant>

using namespace corvane;
using json = nlohmann::json;

namespace {
Status check(const char* name, const json& args) {
  const auto* spec = findCommand(name);
  EXPECT_NE(spec, nullptr) << name;
  return checkArguments(*spec, args);
}
const json kBinding = {{"vk", 119}, {"ctrl", false}, {"alt", false}, {"shift", false}, {"win", false}};
json bindingWith(const char* key, json value) {
  json b = kBinding;
  b[key] = std::move(value);
  return b;
}
}  // namespace

TEST(Catalogue, ThirtyEightProgramCommandsMatchTheSharedList) {
  int program = 0;
  for (const auto& c : commandCatalogue()) program += c.program;
  EXPECT_EQ(program, 38);

  std::ifstream in(CORVANE_CATALOGUE_JSON);
  ASSERT_TRUE(in) << CORVANE_CATALOGUE_JSON;
  const auto shared = json::parse(in);
  std::set<std::string> ours, theirs;
  for (const auto& c : commandCatalogue()) {
    std::string sig(c.name);
    for (const auto& a : c.args) sig += " " + std::string(a.name);
    ours.insert(sig + (c.program ? " [program]" : ""));
  }
  for (const auto& c : shared["commands"]) {
    std::string sig = c["name"];
    for (const auto& a : c["args"]) sig += " " + a["name"].get<std::string>();
    theirs.insert(sig + (c["program"].get<bool>() ? " [program]" : ""));
  }
  EXPECT_EQ(ours, theirs);
  std::set<std::string> events(hostEvents().begin(), hostEvents().end());
  EXPECT_EQ(events, shared["hostEvents"].get<std::set<std::string>>());

  const auto windows = [](unsigned bits) {
    std::string out;
    for (const char* w : {"main", "overlay", "pill"})
      if (bits & windowBit(w)) out += std::string(" ") + w;
    return out;
  };
  std::set<std::string> ourPageEvents, theirPageEvents;
  for (const auto& e : pageEvents())
    ourPageEvents.insert(std::string(e.name) + " from" + windows(e.senders) + " to" + windows(e.receivers));
  for (const auto& e : shared["pageEvents"]) {
    unsigned from = 0, to = 0;
    for (const auto& w : e["from"]) from |= windowBit(w.get<std::string>());
    for (const auto& w : e["to"]) to |= windowBit(w.get<std::string>());
    theirPageEvents.insert(e["name"].get<std::string>() + " from" + windows(from) + " to" + windows(to));
  }
  EXPECT_EQ(ourPageEvents, theirPageEvents);
}

// A page sends only the page events listed for its window, to their
// receivers; the host's own events and unknown names are refused.
TEST(PageEvents, SendersAndReceivers) {
  struct Case {
    const char* event;
    const char* sender;
    const char* target;
    std::variant<unsigned, const char*> expected;  // receivers, or the error
  } cases[] = {
      {"paste-last-transcription", "pill", "", "event paste-last-transcription is sent by the host only"},
      {"paste-last-transcription", "main", "main", "event paste-last-transcription is sent by the host only"},
      {"f8-start", "overlay", "", "event f8-start is sent by the host only"},
      {"window-moved", "overlay", "overlay", "event window-moved is sent by the host only"},
      {"no-such-event", "main", "", "event no-such-event is not a page event"},
      {"", "main", "", "event  is not a page event"},
      {"F9-New-Chat", "overlay", "", "event F9-New-Chat is not a page event"},
      {"f9-new-chat", "overlay", "", kMainWindow},
      {"f9-new-chat", "overlay", "main", kMainWindow},
      {"f9-new-chat", "pill", "", "event f9-new-chat cannot be sent by the pill window"},
      {"f9-new-chat", "overlay", "pill", "event f9-new-chat is not for the pill window"},
      {"pill-cancel", "pill", "", kMainWindow},
      {"pill-cancel", "overlay", "", "event pill-cancel cannot be sent by the overlay window"},
      {"hotkeys-changed", "main", "", kOverlayWindow | kPillWindow},
      {"hotkeys-changed", "main", "pill", kPillWindow},
      {"hotkeys-changed", "main", "nowhere", "event hotkeys-changed is not for the nowhere window"},
      // Sent by the host and by the main page alike; never by the pill itself.
      {"pill-state", "main", "pill", kPillWindow},
      {"pill-state", "pill", "", "event pill-state cannot be sent by the pill window"},
      {"show-toast", "main", "overlay", "event show-toast is not for the overlay window"},
      {"show-toast", "", "", "event show-toast cannot be sent by the  window"},
  };
  for (const auto& c : cases) {
    const auto got = pageEventReceivers(c.event, c.sender, c.target);
    const std::string what = std::string(c.event) + " " + c.sender + " -> " + c.target;
    if (std::holds_alternative<unsigned>(c.expected)) {
      ASSERT_TRUE(got.ok()) << what << ": " << got.error();
      EXPECT_EQ(got.value(), std::get<unsigned>(c.expected)) << what;
    } else {
      ASSERT_FALSE(got.ok()) << what;
      EXPECT_EQ(got.error(), std::get<const char*>(c.expected)) << what;
    }
  }
}

TEST(Catalogue, LookupIsExact) {
  EXPECT_NE(findCommand("simulate_paste"), nullptr);
  EXPECT_EQ(findCommand("Simulate_Paste"), nullptr);
  EXPECT_EQ(findCommand("simulate_paste "), nullptr);
}

TEST(ArgumentChecks, Table) {
  struct Case {
    const char* command;
    json args;
    bool ok;
  } cases[] = {
      {"simulate_paste", nullptr, true},
      {"simulate_paste", json::object(), true},
      {"simulate_paste", json::array(), false},
      {"simulate_paste", {{"terminal", true}}, true},
      {"simulate_copy", {{"terminal", nullptr}}, false},
      {"simulate_paste_plain", {{"terminal", "yes"}}, false},
      {"secret_get", {{"account", "groq_api_key"}}, true},
      {"secret_get", json::object(), false},
      {"secret_get", {{"account", nullptr}}, false},
      {"secret_get", {{"account", 5}}, false},
      {"secret_set", {{"account", "a"}}, false},
      {"set_pill_disabled", {{"disabled", "true"}}, false},
      {"set_overlay_layout", {{"position", "left"}, {"free", false}}, true},
      {"set_overlay_layout", {{"position", "left"}, {"free", true}, {"x", nullptr}, {"y", 3.5}}, true},
      {"set_overlay_layout", {{"position", "left"}, {"free", true}, {"x", "3"}}, false},
      {"set_overlay_layout", {{"free", true}}, false},
      {"overlay_append_token", {{"token", ""}}, true},
      {"overlay_sync_chat", {{"continuous", true}, {"messages", json::array()}}, true},
      {"overlay_sync_chat",
       {{"continuous", true}, {"messages", {{{"role", "user"}, {"content", "hi"}}}}},
       true},
      {"overlay_sync_chat", {{"continuous", true}, {"messages", {{{"role", "user"}}}}}, false},
      {"overlay_sync_chat", {{"continuous", 1}, {"messages", json::array()}}, false},
      {"store_set", {{"path", "a.json"}, {"key", "k"}, {"value", nullptr}}, true},
      {"store_set", {{"path", "a.json"}, {"key", "k"}}, true},
      {"emit", {{"event", "x"}}, true},
  };
  for (const auto& c : cases) {
    const auto s = check(c.command, c.args);
    EXPECT_EQ(s.ok(), c.ok) << c.command << " " << c.args.dump() << " " << (s.ok() ? "" : s.error());
  }
}

// Every number the host turns into an integer is checked against its range
// first: 1e300 as a clip time must not reach the conversion to int64.
TEST(ArgumentChecks, NumbersThatBecomeIntegersAreRangeChecked) {
  const json clip = {{"name", "c1"},       {"time", 1700000000000.0}, {"profile", "generic"},
                     {"durationMs", 900.5}, {"mimeType", "audio/webm"}, {"audio", "AA=="}};
  const auto clipWith = [&](json time) {
    json c = clip;
    c["time"] = std::move(time);
    return c;
  };
  const json splice = {{"path", "a.json"}, {"key", "k"},    {"start", 0},
                       {"deleteCount", 1}, {"items", json::array()}, {"length", 3}};
  const auto spliceWith = [&](const char* key, json v) {
    json c = splice;
    c[key] = std::move(v);
    return c;
  };
  const auto layoutWith = [](const char* key, json v) {
    json c = {{"position", "right"}, {"free", true}};
    c[key] = std::move(v);
    return c;
  };
  struct Case {
    const char* command;
    json args;
    const char* error;  // empty: accepted
  } cases[] = {
      {"failed_clip_save", clip, ""},
      {"failed_clip_save", clipWith(0), ""},
      {"failed_clip_save", clipWith(9007199254740991.0), ""},
      {"failed_clip_save", clipWith(1e300),
       "invalid args `time` for command `failed_clip_save`: expected a whole number from 0 to 9007199254740991"},
      {"failed_clip_save", clipWith(-1), "whole number from 0"},
      {"failed_clip_save", clipWith(1.5), "whole number from 0"},
      {"failed_clip_save", clipWith(9007199254740992.0), "whole number from 0"},
      {"store_splice", splice, ""},
      {"store_splice", spliceWith("start", 1e300), "invalid args `start` for command `store_splice`"},
      {"store_splice", spliceWith("deleteCount", -1), "whole number from 0 to 1000000000000000"},
      {"store_splice", spliceWith("length", 2.5), "whole number"},
      {"window_set_size", {{"width", 99999}, {"height", 420.5}}, ""},
      {"window_set_size", {{"width", 1e300}, {"height", 420}},
       "invalid args `width` for command `window_set_size`: expected a number from 1 to 100000"},
      {"window_set_size", {{"width", 300}, {"height", 0}}, "a number from 1 to 100000"},
      {"set_overlay_layout", layoutWith("x", -50.5), ""},
      {"set_overlay_layout", layoutWith("y", nullptr), ""},
      {"set_overlay_layout", layoutWith("x", 1e300), "invalid args `x` for command `set_overlay_layout`"},
      {"set_overlay_layout", layoutWith("height", -1e300), "a number from -1000000 to 1000000"},
  };
  for (const auto& c : cases) {
    const auto s = check(c.command, c.args);
    if (*c.error == '\0') {
      EXPECT_TRUE(s.ok()) << c.command << " " << c.args.dump() << ": " << s.error();
    } else {
      ASSERT_FALSE(s.ok()) << c.command << " " << c.args.dump();
      EXPECT_NE(s.error().find(c.error), std::string::npos) << s.error();
    }
  }
}

TEST(ArgumentChecks, Hotkeys) {
  const json good = {{"transcribe", kBinding}, {"askAi", kBinding}, {"transform", kBinding}};
  EXPECT_TRUE(check("set_hotkeys", {{"hotkeys", good}}).ok());

  auto withScan = good;
  withScan["askAi"]["scanCode"] = 67;
  EXPECT_TRUE(check("set_hotkeys", {{"hotkeys", withScan}}).ok());
  EXPECT_EQ(hotkeysFromJson(withScan).askAi.scanCode, 67u);
  EXPECT_EQ(hotkeysFromJson(good).askAi.scanCode, std::nullopt);
  withScan["askAi"]["scanCode"] = nullptr;
  EXPECT_EQ(hotkeysFromJson(withScan).askAi.scanCode, std::nullopt);

  const json bad[] = {
      {{"transcribe", kBinding}, {"askAi", kBinding}},
      {{"transcribe", kBinding}, {"askAi", kBinding}, {"transform", {{"vk", -1}}}},
      {{"transcribe", kBinding}, {"askAi", kBinding}, {"transform", {{"vk", 1.5}}}},
      {{"transcribe", kBinding}, {"askAi", kBinding}, {"transform", {{"vk", 4294967296.0}}}},
      {{"transcribe", kBinding}, {"askAi", bindingWith("ctrl", 1)}, {"transform", kBinding}},
      {{"transcribe", kBinding}, {"askAi", bindingWith("scanCode", "a")}, {"transform", kBinding}},
  };
  for (const auto& b : bad) EXPECT_FALSE(check("set_hotkeys", {{"hotkeys", b}}).ok()) << b.dump();
  const auto err = check("set_hotkeys", json::object());
  EXPECT_NE(err.error().find("hotkeys"), std::string::npos);
}

// Which windows may call each command is the host's command table's (its
// tests hold it against the shared list); the check itself is core's.
TEST(Catalogue, CallerCheckNamesTheCommandAndTheWindow) {
  EXPECT_TRUE(checkCaller("show_overlay", kEveryWindow, "pill"));
  EXPECT_TRUE(checkCaller("secret_get", kMainWindow, "main"));
  const auto refused = checkCaller("secret_get", kMainWindow, "overlay");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "command secret_get is not available to the overlay window");
  EXPECT_FALSE(checkCaller("show_overlay", kEveryWindow, ""));
  EXPECT_FALSE(checkCaller("show_overlay", kEveryWindow, "Main"));
}
