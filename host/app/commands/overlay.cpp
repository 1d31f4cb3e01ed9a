// The chat overlay: shown, hidden and placed by any page, and the answer
// being streamed relayed to it. UI thread.
#include "app/commands/handlers.hpp"
#include "app/host.hpp"

namespace corvane::commands {
namespace {

// Only role and content of each message cross over to the overlay.
Json chatMessages(const Json& messages) {
  Json out = Json::array();
  for (const auto& m : messages) out.push_back({{"role", m["role"]}, {"content", m["content"]}});
  return out;
}

Result<Json> relay(Host& host, const char* event, const Json& payload) {
  if (!host.overlay().window()) return Error{"overlay window not found"};
  return nullOr(host.emitAll(event, payload));
}

}  // namespace

Result<Json> showOverlay(CommandCall& call, const Json&) {
  OverlayPlacement& placement = call.host.overlay();
  AppWindow* overlay = placement.window();
  if (!overlay) return Error{"overlay window not found"};
  placement.place();
  if (auto e = call.host.emitAll("overlay-drag-enabled", placement.layout().free); !e)
    return Error{e.error()};
  overlay->show();
  call.host.platform().stacking->skipTaskbar(static_cast<uintptr_t>(overlay->winId()));
  overlay->raise();
  overlay->activateWindow();
  return Json(nullptr);
}

Result<Json> hideOverlay(CommandCall& call, const Json&) {
  AppWindow* overlay = call.host.overlay().window();
  if (!overlay) return Error{"overlay window not found"};
  overlay->hide();
  call.host.focusMain();
  return Json(nullptr);
}

Result<Json> isOverlayFree(CommandCall& call, const Json&) { return Json(call.host.overlay().layout().free); }

Result<Json> setOverlayLayout(CommandCall& call, const Json& args) {
  const std::string raw = args["position"].get<std::string>();
  const auto position = parseOverlayPosition(raw);
  if (!position) return Error{"invalid overlay position: " + raw};
  const auto number = [&](const char* key) -> std::optional<double> {
    if (!args.contains(key) || args[key].is_null()) return std::nullopt;
    return args[key].get<double>();
  };
  OverlayLayout layout = call.host.overlay().layout();
  layout.position = *position;
  layout.free = args["free"].get<bool>();
  const auto x = number("x"), y = number("y"), w = number("width"), h = number("height");
  layout.freePosition = x && y ? std::optional<PointF>(PointF{*x, *y}) : std::nullopt;
  layout.freeSize = w && h ? std::optional<SizeF>(SizeF{*w, *h}) : std::nullopt;
  call.host.overlay().setLayout(layout);
  if (!call.host.overlay().window()) return Json(nullptr);
  return nullOr(call.host.emitAll("overlay-drag-enabled", layout.free));
}

// The caller's frame becomes the free bounds: the overlay's page calls this
// after the user moved or resized it.
Result<Json> saveOverlayFreeBounds(CommandCall& call, const Json&) {
  const auto kept = call.host.overlay().keepFreeBounds(call.caller.frameGeometry());
  if (!kept) return Json(nullptr);
  // The pages hear of it when they can; the bounds are kept either way.
  (void)call.host.emitAll("overlay-free-bounds-changed", {{"x", kept->freePosition->x},
                                                          {"y", kept->freePosition->y},
                                                          {"width", kept->freeSize->width},
                                                          {"height", kept->freeSize->height}});
  return Json(nullptr);
}

Result<Json> overlayAppendToken(CommandCall& call, const Json& args) {
  return relay(call.host, "append-token", args["token"]);
}

Result<Json> overlayStreamEnd(CommandCall& call, const Json&) {
  return relay(call.host, "stream-end", nullptr);
}

Result<Json> overlaySyncChat(CommandCall& call, const Json& args) {
  return relay(call.host, "sync-chat",
               {{"continuous", args["continuous"]}, {"messages", chatMessages(args["messages"])}});
}

}  // namespace corvane::commands
