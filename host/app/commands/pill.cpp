// The recording pill: its state as the pages set it, shown on demand and
// turned off in the settings. UI thread.
#include "app/commands/handlers.hpp"
#include "app/host.hpp"

namespace corvane::commands {
namespace {

// The pill takes the state, the pages hear of it.
Result<Json> enter(Host& host, const std::string& state) {
  if (!host.pill().enterState(state)) return Error{"pill window not found"};
  (void)host.emitAll("pill-state", {{"state", state}});
  return Json(nullptr);
}

}  // namespace

Result<Json> showRecordingPill(CommandCall& call, const Json&) {
  auto entered = enter(call.host, "recording");
  if (!entered) return entered;
  (void)call.host.emitAll("pill-recording", {{"recording", true}});
  (void)call.host.emitAll("pill-visibility", true);
  return Json(nullptr);
}

Result<Json> hideRecordingPill(CommandCall& call, const Json&) {
  auto entered = enter(call.host, "processing");
  if (!entered) return entered;
  (void)call.host.emitAll("pill-recording", {{"recording", false}});
  (void)call.host.emitAll("pill-visibility", {{"state", "processing"}});
  return Json(nullptr);
}

Result<Json> setPillState(CommandCall& call, const Json& args) {
  return enter(call.host, args["state"].get<std::string>());
}

Result<Json> ensurePillVisible(CommandCall& call, const Json&) {
  call.host.pill().raise();
  return Json(nullptr);
}

Result<Json> setPillDisabled(CommandCall& call, const Json& args) {
  const bool disabled = args["disabled"].get<bool>();
  PillKeeper& pill = call.host.pill();
  pill.setDisabled(disabled);
  if (pill.window() && !disabled) {
    (void)call.host.emitAll("pill-state", {{"state", "idle"}});
    (void)call.host.emitAll("pill-recording", {{"recording", false}});
  }
  return Json(nullptr);
}

}  // namespace corvane::commands
