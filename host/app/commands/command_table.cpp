#include "app/commands/command_table.hpp"

#include <array>

#include "app/bridge.hpp"
#include "app/commands/handlers.hpp"

namespace corvane {
namespace {

using namespace commands;

// Every command a page may call. The arguments of each are in the catalogue
// (core/commands.cpp); a test holds this table, the catalogue and
// catalogue.json against each other.
constexpr std::array kCommands = {
    // Keystrokes and the application in front.
    CommandEntry{.name = "simulate_copy", .handler = simulateCopy},
    CommandEntry{.name = "simulate_paste", .handler = simulatePaste},
    CommandEntry{.name = "simulate_paste_plain", .handler = simulatePastePlain},
    CommandEntry{.name = "paste_text", .handler = pasteText},
    CommandEntry{.name = "get_active_app", .handler = getActiveApp},
    CommandEntry{.name = "media_pause", .handler = mediaPause},
    CommandEntry{.name = "media_resume", .handler = mediaResume},
    CommandEntry{.name = "set_hotkeys", .handler = setHotkeys},
    // The credential vault.
    CommandEntry{.name = "secret_get", .deferred = secretGet},
    CommandEntry{.name = "secret_set", .deferred = secretSet},
    CommandEntry{.name = "secret_delete", .deferred = secretDelete},
    // The overlay.
    CommandEntry{.name = "show_overlay", .windows = kEveryWindow, .handler = showOverlay},
    CommandEntry{.name = "hide_overlay", .windows = kEveryWindow, .handler = hideOverlay},
    CommandEntry{.name = "is_overlay_free", .windows = kEveryWindow, .handler = isOverlayFree},
    CommandEntry{.name = "set_overlay_layout", .windows = kEveryWindow, .handler = setOverlayLayout},
    CommandEntry{
        .name = "save_overlay_free_bounds", .windows = kEveryWindow, .handler = saveOverlayFreeBounds},
    CommandEntry{.name = "overlay_append_token", .windows = kEveryWindow, .handler = overlayAppendToken},
    CommandEntry{.name = "overlay_stream_end", .windows = kEveryWindow, .handler = overlayStreamEnd},
    CommandEntry{.name = "overlay_sync_chat", .windows = kEveryWindow, .handler = overlaySyncChat},
    // The recording pill.
    CommandEntry{.name = "show_recording_pill", .windows = kEveryWindow, .handler = showRecordingPill},
    CommandEntry{.name = "hide_recording_pill", .windows = kEveryWindow, .handler = hideRecordingPill},
    CommandEntry{.name = "ensure_pill_visible", .windows = kEveryWindow, .handler = ensurePillVisible},
    CommandEntry{.name = "set_pill_state", .windows = kEveryWindow, .handler = setPillState},
    CommandEntry{.name = "set_pill_disabled", .windows = kEveryWindow, .handler = setPillDisabled},
    // Recordings of failed dictations.
    CommandEntry{.name = "failed_clip_save", .handler = failedClipSave},
    CommandEntry{.name = "failed_clip_list", .deferred = failedClipList},
    CommandEntry{.name = "failed_clip_read", .deferred = failedClipRead},
    CommandEntry{.name = "failed_clip_delete", .handler = failedClipDelete},
    // Offline transcription.
    CommandEntry{.name = "local_stt_status", .handler = localSttStatus},
    CommandEntry{.name = "local_stt_load", .deferred = localSttLoad},
    CommandEntry{.name = "local_stt_transcribe", .deferred = localSttTranscribe},
    CommandEntry{.name = "local_stt_select", .deferred = localSttSelect},
    CommandEntry{.name = "local_models_list", .handler = localModelsList},
    CommandEntry{.name = "local_model_download", .handler = localModelDownload},
    CommandEntry{.name = "local_model_cancel", .handler = localModelCancel},
    CommandEntry{.name = "local_model_delete", .handler = localModelDelete},
    // The user's own server.
    CommandEntry{.name = "set_custom_api_origin", .handler = setCustomApiOrigin},
    // Store files and the data folder.
    CommandEntry{.name = "wipe_data_folder", .handler = wipeDataFolder},
    CommandEntry{.name = "store_load", .handler = storeLoad},
    CommandEntry{.name = "store_get", .text = storeGet},
    CommandEntry{.name = "store_set", .handler = storeSet},
    CommandEntry{.name = "store_splice", .handler = storeSplice},
    CommandEntry{.name = "store_delete", .handler = storeDelete},
    CommandEntry{.name = "store_clear", .handler = storeClear},
    CommandEntry{.name = "store_save", .deferred = storeSave},
    CommandEntry{.name = "store_entries", .handler = storeEntries},
    // The clipboard.
    CommandEntry{.name = "clipboard_read_text", .handler = clipboardReadText},
    CommandEntry{.name = "clipboard_write_text", .windows = kEveryWindow, .handler = clipboardWriteText},
    CommandEntry{.name = "clipboard_read_count", .handler = clipboardReadCount},
    CommandEntry{.name = "primary_selection", .handler = primarySelection},
    CommandEntry{.name = "primary_write_text", .handler = primaryWriteText},
    // Start at login and links.
    CommandEntry{.name = "autostart_enable", .handler = autostartEnable},
    CommandEntry{.name = "autostart_disable", .handler = autostartDisable},
    CommandEntry{.name = "autostart_is_enabled", .handler = autostartIsEnabled},
    CommandEntry{.name = "open_url", .handler = openUrl},
    CommandEntry{.name = "desktop_support", .handler = desktopSupport},
    // The calling window.
    CommandEntry{.name = "window_minimize", .windows = kEveryWindow, .handler = windowMinimize},
    CommandEntry{.name = "window_hide", .windows = kEveryWindow, .handler = windowHide},
    CommandEntry{.name = "window_show", .windows = kEveryWindow, .handler = windowShow},
    CommandEntry{.name = "window_set_focus", .windows = kEveryWindow, .handler = windowSetFocus},
    CommandEntry{.name = "window_inner_size", .windows = kEveryWindow, .handler = windowInnerSize},
    CommandEntry{.name = "window_outer_position", .windows = kEveryWindow, .handler = windowOuterPosition},
    CommandEntry{.name = "window_scale_factor", .windows = kEveryWindow, .handler = windowScaleFactor},
    CommandEntry{.name = "window_set_size", .windows = kEveryWindow, .handler = windowSetSize},
    CommandEntry{.name = "window_start_dragging", .windows = kEveryWindow, .handler = windowStartDragging},
    CommandEntry{.name = "window_set_ignore_cursor_events",
                 .windows = kEveryWindow,
                 .handler = windowSetIgnoreCursorEvents},
    // Page events.
    CommandEntry{.name = "emit", .windows = kEveryWindow, .handler = emitEvent},
    CommandEntry{.name = "emit_to", .windows = kEveryWindow, .handler = emitEventTo},
};

}  // namespace

std::span<const CommandEntry> commandTable() { return kCommands; }

const CommandEntry* findCommandEntry(std::string_view name) {
  for (const auto& c : kCommands)
    if (c.name == name) return &c;
  return nullptr;
}

QString answerText(const Result<Json>& result) {
  const Json reply = result.ok() ? Json{{"ok", result.value()}} : Json{{"err", result.error()}};
  return QString::fromStdString(reply.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString answerJsonText(const Result<std::string>& jsonText) {
  if (!jsonText.ok()) return answerText(Result<Json>(Error{jsonText.error()}));
  return QString::fromUtf8("{\"ok\":") + QString::fromStdString(jsonText.value()) + QLatin1Char('}');
}

Result<Json> commands::nullOr(const Status& status) {
  if (!status) return Error{status.error()};
  return Json(nullptr);
}

void LaterAnswer::send(const QString& answer) const {
  if (bridge_) bridge_->answerLater(id_, answer);
}

}  // namespace corvane
