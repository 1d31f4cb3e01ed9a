// The failed-dictation commands of the main page: keep, list, read and
// delete clips in the data folder (failed_clips.hpp). UI thread.
#include "app/host.hpp"

namespace corvane {

Result<Json> Host::failedClipCommand(const std::string& name, const Json& args) {
  if (name == "failed_clip_save") {
    FailedClip clip{
        .name = args["name"].get<std::string>(),
        .time = static_cast<std::int64_t>(args["time"].get<double>()),
        .profile = args["profile"].get<std::string>(),
        .durationMs = args["durationMs"].get<double>(),
        .mimeType = args["mimeType"].get<std::string>(),
        .audio = args["audio"].get<std::string>(),
    };
    if (auto saved = failedClips_.save(clip); !saved) return Error{saved.error()};
    return Json(nullptr);
  }
  if (name == "failed_clip_list") return failedClips_.list();
  if (name == "failed_clip_read") return failedClips_.read(args["name"].get<std::string>());
  if (name == "failed_clip_delete") {
    auto removed = failedClips_.remove(args["name"].get<std::string>());
    if (!removed) return Error{removed.error()};
    return Json(removed.value());
  }
  return Error{"command " + name + " not found"};
}

}  // namespace corvane
