#include "core/commands.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace corvane {
namespace {

using enum ArgType;
using json = nlohmann::json;

constexpr ArgSpec kNone[] = {{"", String}};  // never read: spans below take 0 of it
constexpr ArgSpec kShortcutTarget[] = {{"terminal", OptionalBoolean}};
constexpr ArgSpec kHotkeys[] = {{"hotkeys", Hotkeys}};
constexpr ArgSpec kAccount[] = {{"account", String}};
constexpr ArgSpec kAccountSecret[] = {{"account", String}, {"secret", String}};
// Logical pixels: far beyond any desktop, far below where a conversion to int could fail.
constexpr NumberRange kPixels{-1'000'000, 1'000'000, false};
constexpr NumberRange kWindowSide{1, 100'000, false};
constexpr NumberRange kCount{0, 1e15, true};
constexpr NumberRange kEpochMs{0, kMaxSafeInteger, true};
constexpr ArgSpec kLayout[] = {{"position", String},
                               {"free", Boolean},
                               {"x", NumberOrNull, kPixels},
                               {"y", NumberOrNull, kPixels},
                               {"width", NumberOrNull, kPixels},
                               {"height", NumberOrNull, kPixels}};
constexpr ArgSpec kToken[] = {{"token", String}};
constexpr ArgSpec kSyncChat[] = {{"continuous", Boolean}, {"messages", ChatMessages}};
constexpr ArgSpec kState[] = {{"state", String}};
constexpr ArgSpec kDisabled[] = {{"disabled", Boolean}};
constexpr ArgSpec kOrigin[] = {{"origin", String}};
constexpr ArgSpec kPath[] = {{"path", String}};
constexpr ArgSpec kPathKey[] = {{"path", String}, {"key", String}};
// A list may be read a stretch at a time (`count` items from `start`).
constexpr ArgSpec kPathKeySlice[] = {
    {"path", String}, {"key", String}, {"start", NumberOrNull, kCount}, {"count", NumberOrNull, kCount}};
constexpr ArgSpec kPathKeyValue[] = {{"path", String}, {"key", String}, {"value", Any}};
constexpr ArgSpec kSplice[] = {
    {"path", String}, {"key", String},           {"start", Number, kCount}, {"deleteCount", Number, kCount},
    {"items", Any},   {"length", Number, kCount}};
constexpr ArgSpec kText[] = {{"text", String}};
constexpr ArgSpec kPasteText[] = {{"text", String}, {"method", String}, {"terminal", OptionalBoolean}};
constexpr ArgSpec kUrl[] = {{"url", String}};
constexpr ArgSpec kSize[] = {{"width", Number, kWindowSide}, {"height", Number, kWindowSide}};
constexpr ArgSpec kIgnore[] = {{"ignore", Boolean}};
constexpr ArgSpec kClipName[] = {{"name", String}};
constexpr ArgSpec kClip[] = {{"name", String},       {"time", Number, kEpochMs}, {"profile", String},
                             {"durationMs", Number}, {"mimeType", String},       {"audio", String}};
// Whole minutes up to a day: the idle timer's milliseconds stay well inside an int.
constexpr NumberRange kKeepLoadedMinutes{0, 24 * 60, true};
constexpr ArgSpec kSpeechLoad[] = {{"keepLoadedMinutes", Number, kKeepLoadedMinutes}};
constexpr ArgSpec kSpeechAudio[] = {{"audio", String}, {"sampleRate", Number}, {"language", String}};
constexpr ArgSpec kSpeechModel[] = {{"model", String}};
constexpr ArgSpec kModelId[] = {{"id", String}};
constexpr ArgSpec kModelDownload[] = {{"id", String}, {"source", String}};
constexpr ArgSpec kEmit[] = {{"event", String}, {"payload", Any}};
constexpr ArgSpec kEmitTo[] = {{"target", String}, {"event", String}, {"payload", Any}};

constexpr std::span<const ArgSpec> none() { return {kNone, 0}; }

const std::array kCatalogue = {
    // The program's own commands.
    CommandSpec{"simulate_copy", kShortcutTarget, true},
    CommandSpec{"simulate_paste", kShortcutTarget, true},
    CommandSpec{"simulate_paste_plain", kShortcutTarget, true},
    CommandSpec{"paste_text", kPasteText, true},
    CommandSpec{"get_active_app", none(), true},
    CommandSpec{"media_pause", none(), true},
    CommandSpec{"media_resume", none(), true},
    CommandSpec{"set_hotkeys", kHotkeys, true},
    CommandSpec{"secret_get", kAccount, true, true},
    CommandSpec{"secret_set", kAccountSecret, true, true},
    CommandSpec{"secret_delete", kAccount, true},
    CommandSpec{"show_overlay", none(), true},
    CommandSpec{"hide_overlay", none(), true},
    CommandSpec{"is_overlay_free", none(), true},
    CommandSpec{"set_overlay_layout", kLayout, true},
    CommandSpec{"save_overlay_free_bounds", none(), true},
    CommandSpec{"overlay_append_token", kToken, true},
    CommandSpec{"overlay_stream_end", none(), true},
    CommandSpec{"overlay_sync_chat", kSyncChat, true},
    CommandSpec{"show_recording_pill", none(), true},
    CommandSpec{"hide_recording_pill", none(), true},
    CommandSpec{"ensure_pill_visible", none(), true},
    CommandSpec{"set_pill_state", kState, true},
    CommandSpec{"set_pill_disabled", kDisabled, true},
    CommandSpec{"failed_clip_save", kClip, true},
    CommandSpec{"failed_clip_list", none(), true},
    CommandSpec{"failed_clip_read", kClipName, true},
    CommandSpec{"failed_clip_delete", kClipName, true},
    CommandSpec{"local_stt_status", none(), true},
    CommandSpec{"local_stt_load", kSpeechLoad, true},
    CommandSpec{"local_stt_transcribe", kSpeechAudio, true},
    CommandSpec{"local_stt_select", kSpeechModel, true},
    CommandSpec{"local_models_list", none(), true},
    CommandSpec{"local_model_download", kModelDownload, true},
    CommandSpec{"local_model_cancel", kModelId, true},
    CommandSpec{"local_model_delete", kModelId, true},
    CommandSpec{"wipe_data_folder", none(), true},
    CommandSpec{"set_custom_api_origin", kOrigin, true},
    // Framework facilities.
    CommandSpec{"store_load", kPath, false},
    CommandSpec{"store_get", kPathKeySlice, false},
    CommandSpec{"store_set", kPathKeyValue, false},
    CommandSpec{"store_splice", kSplice, false},
    CommandSpec{"store_delete", kPathKey, false},
    CommandSpec{"store_clear", kPath, false},
    CommandSpec{"store_save", kPath, false},
    CommandSpec{"store_entries", kPath, false},
    CommandSpec{"clipboard_read_text", none(), false},
    CommandSpec{"clipboard_write_text", kText, false},
    CommandSpec{"clipboard_read_count", none(), false},
    CommandSpec{"primary_selection", none(), false},
    CommandSpec{"primary_write_text", kText, false},
    CommandSpec{"autostart_enable", none(), false},
    CommandSpec{"autostart_disable", none(), false},
    CommandSpec{"autostart_is_enabled", none(), false},
    CommandSpec{"open_url", kUrl, false},
    CommandSpec{"desktop_support", none(), false},
    CommandSpec{"window_minimize", none(), false},
    CommandSpec{"window_hide", none(), false},
    CommandSpec{"window_show", none(), false},
    CommandSpec{"window_set_focus", none(), false},
    CommandSpec{"window_inner_size", none(), false},
    CommandSpec{"window_outer_position", none(), false},
    CommandSpec{"window_scale_factor", none(), false},
    CommandSpec{"window_set_size", kSize, false},
    CommandSpec{"window_start_dragging", none(), false},
    CommandSpec{"window_set_ignore_cursor_events", kIgnore, false},
    CommandSpec{"emit", kEmit, false},
    CommandSpec{"emit_to", kEmitTo, false},
};

constexpr std::array<std::string_view, 20> kHostEvents = {
    "f8-start",
    "f8-stop",
    "f9-start",
    "f9-stop",
    "transform-start",
    "transform-stop",
    "f9-overlay-escaped",
    "navigate",
    "append-token",
    "stream-end",
    "sync-chat",
    "overlay-drag-enabled",
    "overlay-free-bounds-changed",
    "pill-state",
    "pill-recording",
    "pill-visibility",
    "paste-last-transcription",
    // Told to the window that moved or was resized.
    "window-moved",
    "window-resized",
    // A model download's progress, to the main page.
    "local-model-progress",
};

constexpr PageEventSpec kPageEvents[] = {
    // The overlay's requests: the main page owns the conversations.
    {"overlay-request-sessions", kOverlayWindow, kMainWindow},
    {"overlay-select-session", kOverlayWindow, kMainWindow},
    {"f9-new-chat", kOverlayWindow, kMainWindow},
    {"f9-continuous-changed", kOverlayWindow, kMainWindow},
    // The pill's hands-free buttons, and its word that it listens.
    {"pill-confirm", kPillWindow, kMainWindow},
    {"pill-cancel", kPillWindow, kMainWindow},
    {"pill-ready", kPillWindow, kMainWindow},
    // What the main page shows in the other two.
    {"overlay-sessions", kMainWindow, kOverlayWindow},
    {"overlay-close-history", kMainWindow, kOverlayWindow},
    {"hotkeys-changed", kMainWindow, kOverlayWindow | kPillWindow},
    {"show-toast", kMainWindow, kPillWindow},
    {"pill-context", kMainWindow, kPillWindow},
    {"pill-state", kMainWindow, kPillWindow},
    {"pill-recording", kMainWindow, kPillWindow},
};

const char* typeName(ArgType t) {
  switch (t) {
    case String:
      return "a string";
    case Boolean:
      return "a boolean";
    case OptionalBoolean:
      return "a boolean or nothing";
    case Number:
      return "a number";
    case NumberOrNull:
      return "a number or null";
    case Any:
      return "any value";
    case Hotkeys:
      return "a hotkeys record";
    case ChatMessages:
      return "an array of chat messages";
  }
  return "";
}

bool isU32(const json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>() <= std::numeric_limits<uint32_t>::max();
  if (v.is_number_integer()) {
    const auto i = v.get<int64_t>();
    return i >= 0 && i <= std::numeric_limits<uint32_t>::max();
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    return d >= 0 && d <= std::numeric_limits<uint32_t>::max() && std::floor(d) == d;
  }
  return false;
}

std::string checkBinding(const json& b) {
  if (!b.is_object()) return "expected an object";
  if (!b.contains("vk") || !isU32(b["vk"])) return "`vk` must be an unsigned 32-bit integer";
  for (const char* flag : {"ctrl", "alt", "shift", "win"}) {
    if (!b.contains(flag) || !b[flag].is_boolean()) return std::string("`") + flag + "` must be a boolean";
  }
  if (b.contains("scanCode") && !b["scanCode"].is_null() && !isU32(b["scanCode"]))
    return "`scanCode` must be an unsigned 32-bit integer or null";
  return {};
}

std::string boundText(double bound) { return std::to_string(static_cast<long long>(bound)); }

std::string checkRange(const NumberRange& range, const json& v) {
  if (!v.is_number()) return "";
  const double d = v.get<double>();
  // Written so that NaN and infinities fail too.
  const bool inside = d >= range.min && d <= range.max && (!range.whole || std::floor(d) == d);
  if (inside) return "";
  return std::string("expected ") + (range.whole ? "a whole number" : "a number") + " from " +
         boundText(range.min) + " to " + boundText(range.max);
}

std::string checkValue(ArgType type, const json& v) {
  switch (type) {
    case String:
      return v.is_string() ? "" : "expected a string";
    case Boolean:
    case OptionalBoolean:
      return v.is_boolean() ? "" : "expected a boolean";
    case Number:
      return v.is_number() ? "" : "expected a number";
    case NumberOrNull:
      return v.is_number() || v.is_null() ? "" : "expected a number or null";
    case Any:
      return "";
    case Hotkeys: {
      if (!v.is_object()) return "expected an object";
      for (const char* k : {"transcribe", "askAi", "transform"}) {
        if (!v.contains(k)) return std::string("missing `") + k + "`";
        if (auto e = checkBinding(v[k]); !e.empty()) return std::string("`") + k + "`: " + e;
      }
      return "";
    }
    case ChatMessages: {
      if (!v.is_array()) return "expected an array";
      for (const auto& m : v) {
        if (!m.is_object() || !m.contains("role") || !m["role"].is_string() || !m.contains("content") ||
            !m["content"].is_string())
          return "each message must have string `role` and `content`";
      }
      return "";
    }
  }
  return "";
}

}  // namespace

std::span<const CommandSpec> commandCatalogue() { return kCatalogue; }

const CommandSpec* findCommand(std::string_view name) {
  for (const auto& c : kCatalogue)
    if (c.name == name) return &c;
  return nullptr;
}

std::span<const std::string_view> hostEvents() { return kHostEvents; }

std::span<const PageEventSpec> pageEvents() { return kPageEvents; }

unsigned windowBit(std::string_view windowLabel) {
  return windowLabel == "main"      ? kMainWindow
         : windowLabel == "overlay" ? kOverlayWindow
         : windowLabel == "pill"    ? kPillWindow
                                    : 0u;
}

Result<unsigned> pageEventReceivers(std::string_view event, std::string_view sender,
                                    std::string_view target) {
  const std::string name(event);
  const PageEventSpec* spec = nullptr;
  for (const auto& e : kPageEvents)
    if (e.name == event) spec = &e;
  if (!spec) {
    for (const auto& own : kHostEvents)
      if (own == event) return Error{"event " + name + " is sent by the host only"};
    return Error{"event " + name + " is not a page event"};
  }
  if ((spec->senders & windowBit(sender)) == 0)
    return Error{"event " + name + " cannot be sent by the " + std::string(sender) + " window"};
  if (target.empty()) return spec->receivers;
  const unsigned to = windowBit(target);
  if ((spec->receivers & to) == 0)
    return Error{"event " + name + " is not for the " + std::string(target) + " window"};
  return to;
}

Status checkCaller(std::string_view command, unsigned windows, std::string_view windowLabel) {
  const unsigned bit = windowBit(windowLabel);
  if ((windows & bit) != 0) return okStatus();
  return Error{"command " + std::string(command) + " is not available to the " + std::string(windowLabel) +
               " window"};
}

Status checkArguments(const CommandSpec& entry, const json& args) {
  if (!args.is_null() && !args.is_object())
    return Error{"invalid arguments for command `" + std::string(entry.name) + "`: expected an object"};
  for (const auto& a : entry.args) {
    const std::string key(a.name);
    const bool present = args.is_object() && args.contains(key);
    if (!present) {
      if (a.type == NumberOrNull || a.type == Any || a.type == OptionalBoolean) continue;
      return Error{"invalid args `" + key + "` for command `" + std::string(entry.name) +
                   "`: missing required key, expected " + typeName(a.type)};
    }
    std::string e = checkValue(a.type, args[key]);
    if (e.empty() && a.range) e = checkRange(*a.range, args[key]);
    if (!e.empty())
      return Error{"invalid args `" + key + "` for command `" + std::string(entry.name) + "`: " + e};
  }
  return okStatus();
}

HotkeyBinding bindingFromJson(const json& b) {
  HotkeyBinding out;
  out.vk = static_cast<uint32_t>(b.at("vk").get<double>());
  out.ctrl = b.at("ctrl").get<bool>();
  out.alt = b.at("alt").get<bool>();
  out.shift = b.at("shift").get<bool>();
  out.win = b.at("win").get<bool>();
  if (b.contains("scanCode") && !b["scanCode"].is_null())
    out.scanCode = static_cast<uint32_t>(b["scanCode"].get<double>());
  return out;
}

AppHotkeys hotkeysFromJson(const json& v) {
  return {bindingFromJson(v.at("transcribe")), bindingFromJson(v.at("askAi")),
          bindingFromJson(v.at("transform"))};
}

}  // namespace corvane
