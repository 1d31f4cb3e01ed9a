// Page events: a page sends one of the listed events to the pages that
// receive it (core/commands.hpp, pageEvents). UI thread.
#include "app/commands/handlers.hpp"
#include "app/host.hpp"

namespace corvane::commands {
namespace {

// `target` empty: every receiver of the event.
Result<Json> send(CommandCall& call, const Json& args, const std::string& target) {
  const std::string name = args["event"].get<std::string>();
  const auto receivers = pageEventReceivers(name, call.caller.label().toStdString(), target);
  if (!receivers) return Error{receivers.error()};
  const QString event = QString::fromStdString(name);
  const Json payload = args.contains("payload") ? args["payload"] : Json(nullptr);
  // Every receiver gets it, whichever failed before; the first failure is told.
  std::string failed;
  for (const char* label : {"main", "overlay", "pill"}) {
    if ((receivers.value() & windowBit(label)) == 0) continue;
    if (auto sent = call.host.emitTo(label, event, payload); !sent && failed.empty()) failed = sent.error();
  }
  if (!failed.empty()) return Error{failed};
  return Json(nullptr);
}

}  // namespace

Result<Json> emitEvent(CommandCall& call, const Json& args) { return send(call, args, {}); }

Result<Json> emitEventTo(CommandCall& call, const Json& args) {
  const std::string target = args["target"].get<std::string>();
  if (target.empty()) return Error{"emit_to needs a window label"};
  return send(call, args, target);
}

}  // namespace corvane::commands
