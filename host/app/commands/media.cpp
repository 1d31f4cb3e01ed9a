// Other audio paused while a recording runs (media_pause.hpp). UI thread.
#include "app/commands/handlers.hpp"
#include "app/host.hpp"

namespace corvane::commands {

// The players paused now, by bus name.
Result<Json> mediaPause(CommandCall& call, const Json&) { return call.host.mediaPause().pause(); }

Result<Json> mediaResume(CommandCall& call, const Json&) {
  call.host.mediaPause().resume();
  return Json(nullptr);
}

}  // namespace corvane::commands
