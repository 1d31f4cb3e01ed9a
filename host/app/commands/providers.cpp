// The user's own OpenAI-compatible server: its origin, checked, becomes the
// one address the connector page may reach. UI thread.
#include "app/commands/handlers.hpp"
#include "app/host.hpp"
#include "core/app_config.hpp"

namespace corvane::commands {

Result<Json> setCustomApiOrigin(CommandCall& call, const Json& args) {
  auto origin = customApiOrigin(args["origin"].get<std::string>());
  if (!origin) return Error{origin.error()};
  if (call.host.onCustomApiOrigin) call.host.onCustomApiOrigin(origin.value());
  return Json(nullptr);
}

}  // namespace corvane::commands
