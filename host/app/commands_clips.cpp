// The failed-dictation commands of the main page: keep, list, read and
// delete clips in the data folder (failed_clips.hpp); and the wipe of the
// whole data folder. UI thread, except the clip reader's jobs.
#include <QMetaObject>
#include <QPointer>

#include "app/bridge.hpp"
#include "app/data_files.hpp"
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

QString Host::deferClipRead(AppWindow& caller, const CommandSpec& entry, const Json& args) {
  const auto text = [](const Result<Json>& r) {
    const Json reply = r.ok() ? Json{{"ok", r.value()}} : Json{{"err", r.error()}};
    return QString::fromStdString(reply.dump(-1, ' ', false, Json::error_handler_t::replace));
  };
  auto checked = deferralBridge(caller, entry, args);
  if (!checked) return text(Error{checked.error()});
  const int id = checked.value()->reserveReply();
  // The job works on its own copy of the folder's place and reaches the
  // host only while it lives.
  clipReader_.post([liveness = liveness_, clips = failedClips_, name = std::string(entry.name),
                    clipName = args.is_object() ? args.value("name", std::string()) : std::string(),
                    bridge = QPointer<BridgeObject>(checked.value()), id, text]() mutable {
    QString answer = text(name == "failed_clip_list" ? clips.list() : clips.read(clipName));
    std::lock_guard lock(liveness->mu);
    if (!liveness->host) return;
    QMetaObject::invokeMethod(
        liveness->host,
        [bridge, id, answer = std::move(answer)] {
          if (bridge) bridge->answerLater(id, answer);
        },
        Qt::QueuedConnection);
  });
  return QString::fromStdString(Json{{"pending", id}}.dump());
}

Result<Json> Host::wipeData() {
  stores_.forgetAll();
  if (auto wiped = wipeDataFolder(stores_.dataDir(), kFailedClipsFolder); !wiped) return Error{wiped.error()};
  return Json(nullptr);
}

}  // namespace corvane
