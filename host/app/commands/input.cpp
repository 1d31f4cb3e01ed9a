// Keystrokes sent to the application in front (copy and paste), what that
// application is, and the hotkeys the key hook acts on. UI thread.
#include <chrono>
#include <thread>

#include "app/commands/handlers.hpp"
#include "app/host.hpp"
#include "core/injection.hpp"

namespace corvane::commands {
namespace {

// Batches go 20 ms apart (a copy: the presses, then the releases).
Result<Json> send(Platform& platform, const std::vector<std::vector<KeyStroke>>& batches) {
  for (std::size_t i = 0; i < batches.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (auto sent = platform.keyInjector->send(batches[i]); !sent) return Error{sent.error()};
  }
  return Json(nullptr);
}

// A terminal target takes Shift with both shortcuts where the platform's
// terminals need it; elsewhere the argument changes nothing.
bool shifted(Platform& platform, const Json& args) {
  return args.is_object() && args.value("terminal", false) &&
         platform.keyInjector->terminalsUseShiftedShortcuts();
}

Result<Json> paste(CommandCall& call, const Json& args, bool plain) {
  Platform& platform = call.host.platform();
  const bool shift = shifted(platform, args);
  // Only the application the paste goes to counts as having read our text.
  platform.clipboardReads->takePasteTarget();
  return send(platform, {!plain && !shift ? pasteStrokes() : pastePlainStrokes()});
}

}  // namespace

Result<Json> simulateCopy(CommandCall& call, const Json& args) {
  Platform& platform = call.host.platform();
  return shifted(platform, args) ? send(platform, {copyShiftedPressStrokes(), copyShiftedReleaseStrokes()})
                                 : send(platform, {copyPressStrokes(), copyReleaseStrokes()});
}

Result<Json> simulatePaste(CommandCall& call, const Json& args) { return paste(call, args, false); }

Result<Json> simulatePastePlain(CommandCall& call, const Json& args) { return paste(call, args, true); }

// The whole paste in one call: the text on the clipboard (and in PRIMARY
// for Shift+Insert, which the xterm family pastes from), then the
// keystrokes; "type" types the text instead and leaves the clipboard alone.
// `terminal` as with simulate_paste: Ctrl+V to a terminal is the
// platform's terminal paste.
Result<Json> pasteText(CommandCall& call, const Json& args) {
  Platform& platform = call.host.platform();
  const std::string& text = args["text"].get_ref<const std::string&>();
  const std::string& method = args["method"].get_ref<const std::string&>();
  std::vector<KeyStroke> strokes;
  if (method == "ctrl_v")
    strokes = shifted(platform, args) ? pastePlainStrokes() : pasteStrokes();
  else if (method == "ctrl_shift_v")
    strokes = pastePlainStrokes();
  else if (method == "shift_insert")
    strokes = pasteShiftInsertStrokes();
  else if (method != "type")
    return Error{"Unknown paste method: " + method};
  if (method == "type") return nullOr(platform.keyInjector->typeText(text));
  if (auto put = putClipboardText(call, text, method == "shift_insert"); !put) return Error{put.error()};
  platform.clipboardReads->takePasteTarget();
  return send(platform, {strokes});
}

Result<Json> getActiveApp(CommandCall& call, const Json&) {
  const ActiveApp app = call.host.platform().foreground->probe();
  return Json{{"exe", app.exe}, {"title", app.title}, {"windowClass", app.windowClass}};
}

Result<Json> setHotkeys(CommandCall& call, const Json& args) {
  const AppHotkeys hotkeys = hotkeysFromJson(args["hotkeys"]);
  call.host.dispatcher().setHotkeys(hotkeys);
  call.host.platform().keyHook->setSwallowed(HotkeyDispatcher::swallowedBindings(hotkeys));
  return Json(nullptr);
}

}  // namespace corvane::commands
