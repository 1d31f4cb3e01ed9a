#pragma once
// The command handlers, by subject; command_table.cpp names each one's
// command and windows. Arguments arrive checked against the catalogue.
#include "app/commands/command_table.hpp"

namespace corvane::commands {

// input.cpp: keystrokes sent to the application in front, what it is, and
// the hotkeys the key hook acts on.
Result<Json> simulateCopy(CommandCall& call, const Json& args);
Result<Json> simulatePaste(CommandCall& call, const Json& args);
Result<Json> simulatePastePlain(CommandCall& call, const Json& args);
Result<Json> pasteText(CommandCall& call, const Json& args);
Result<Json> getActiveApp(CommandCall& call, const Json& args);
Result<Json> setHotkeys(CommandCall& call, const Json& args);

// media.cpp: other audio paused while a recording runs.
Result<Json> mediaPause(CommandCall& call, const Json& args);
Result<Json> mediaResume(CommandCall& call, const Json& args);

// vault.cpp: the credential vault, on the vault thread.
void secretGet(CommandCall& call, Json args, LaterAnswer answer);
void secretSet(CommandCall& call, Json args, LaterAnswer answer);
void secretDelete(CommandCall& call, Json args, LaterAnswer answer);

// overlay.cpp: the chat overlay's window and the conversation it shows.
Result<Json> showOverlay(CommandCall& call, const Json& args);
Result<Json> hideOverlay(CommandCall& call, const Json& args);
Result<Json> isOverlayFree(CommandCall& call, const Json& args);
Result<Json> setOverlayLayout(CommandCall& call, const Json& args);
Result<Json> saveOverlayFreeBounds(CommandCall& call, const Json& args);
Result<Json> overlayAppendToken(CommandCall& call, const Json& args);
Result<Json> overlayStreamEnd(CommandCall& call, const Json& args);
Result<Json> overlaySyncChat(CommandCall& call, const Json& args);

// pill.cpp: the recording pill's state and visibility.
Result<Json> showRecordingPill(CommandCall& call, const Json& args);
Result<Json> hideRecordingPill(CommandCall& call, const Json& args);
Result<Json> ensurePillVisible(CommandCall& call, const Json& args);
Result<Json> setPillState(CommandCall& call, const Json& args);
Result<Json> setPillDisabled(CommandCall& call, const Json& args);

// clips.cpp: recordings of failed dictations kept in the data folder.
Result<Json> failedClipSave(CommandCall& call, const Json& args);
void failedClipList(CommandCall& call, Json args, LaterAnswer answer);
void failedClipRead(CommandCall& call, Json args, LaterAnswer answer);
Result<Json> failedClipDelete(CommandCall& call, const Json& args);

// speech.cpp: offline transcription, on the speech thread.
Result<Json> localSttStatus(CommandCall& call, const Json& args);
void localSttLoad(CommandCall& call, Json args, LaterAnswer answer);
void localSttTranscribe(CommandCall& call, Json args, LaterAnswer answer);
void localSttSelect(CommandCall& call, Json args, LaterAnswer answer);
Result<Json> localModelsList(CommandCall& call, const Json& args);
Result<Json> localModelDownload(CommandCall& call, const Json& args);
Result<Json> localModelCancel(CommandCall& call, const Json& args);
Result<Json> localModelDelete(CommandCall& call, const Json& args);

// store.cpp: the store files of the data folder, and wiping the folder.
Result<Json> storeLoad(CommandCall& call, const Json& args);
Result<std::string> storeGet(CommandCall& call, const Json& args);
Result<Json> storeSet(CommandCall& call, const Json& args);
Result<Json> storeSplice(CommandCall& call, const Json& args);
Result<Json> storeDelete(CommandCall& call, const Json& args);
Result<Json> storeClear(CommandCall& call, const Json& args);
void storeSave(CommandCall& call, Json args, LaterAnswer answer);
Result<Json> storeEntries(CommandCall& call, const Json& args);
Result<Json> wipeDataFolder(CommandCall& call, const Json& args);

// clipboard.cpp: the system clipboard's text and who read it.
Result<Json> clipboardReadText(CommandCall& call, const Json& args);
Result<Json> clipboardWriteText(CommandCall& call, const Json& args);
Result<Json> clipboardReadCount(CommandCall& call, const Json& args);
Result<Json> primarySelection(CommandCall& call, const Json& args);
Result<Json> primaryWriteText(CommandCall& call, const Json& args);
// Puts the text on the clipboard, and also in PRIMARY when `primary` (where
// the toolkit has one); the read counter starts again.
Status putClipboardText(CommandCall& call, const std::string& text, bool primary);

// desktop.cpp: start at login, links opened in the user's programs, and
// what the desktop's backends can do.
Result<Json> autostartEnable(CommandCall& call, const Json& args);
Result<Json> autostartDisable(CommandCall& call, const Json& args);
Result<Json> autostartIsEnabled(CommandCall& call, const Json& args);
Result<Json> openUrl(CommandCall& call, const Json& args);
Result<Json> desktopSupport(CommandCall& call, const Json& args);

// providers.cpp: the user's own server for the providers' requests.
Result<Json> setCustomApiOrigin(CommandCall& call, const Json& args);

// window.cpp: the calling window itself.
Result<Json> windowMinimize(CommandCall& call, const Json& args);
Result<Json> windowHide(CommandCall& call, const Json& args);
Result<Json> windowShow(CommandCall& call, const Json& args);
Result<Json> windowSetFocus(CommandCall& call, const Json& args);
Result<Json> windowInnerSize(CommandCall& call, const Json& args);
Result<Json> windowOuterPosition(CommandCall& call, const Json& args);
Result<Json> windowScaleFactor(CommandCall& call, const Json& args);
Result<Json> windowSetSize(CommandCall& call, const Json& args);
Result<Json> windowStartDragging(CommandCall& call, const Json& args);
Result<Json> windowSetIgnoreCursorEvents(CommandCall& call, const Json& args);

// events.cpp: page events from one page to the others.
Result<Json> emitEvent(CommandCall& call, const Json& args);
Result<Json> emitEventTo(CommandCall& call, const Json& args);

// Shared by the handlers: null for a done Status, else its error.
Result<Json> nullOr(const Status& status);

}  // namespace corvane::commands
