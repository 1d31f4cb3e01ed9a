// Recordings of failed dictations, kept in the data folder for a retry
// (failed_clips.hpp). Saving and deleting run on the UI thread; listing and
// reading touch files of up to 36 MiB each and run on the clip reader
// thread, answering later like the vault.
#include <QMetaObject>

#include "app/commands/handlers.hpp"
#include "app/host.hpp"

namespace corvane::commands {
namespace {

// The job works on its own copy of the folder's place and reaches the host
// only while it lives.
void postToClipReader(CommandCall& call, std::function<Result<Json>(FailedClips&)> read, LaterAnswer answer) {
  Host& host = call.host;
  host.clipReader().post(
      [lifeline = host.lifeline(), clips = host.failedClips(), read = std::move(read), answer]() mutable {
        QString reply = answerText(read(clips));
        std::lock_guard lock(lifeline->mu);
        if (!lifeline->host) return;
        QMetaObject::invokeMethod(
            lifeline->host, [answer, reply = std::move(reply)] { answer.send(reply); }, Qt::QueuedConnection);
      });
}

}  // namespace

Result<Json> failedClipSave(CommandCall& call, const Json& args) {
  FailedClip clip{
      .name = args["name"].get<std::string>(),
      .time = static_cast<std::int64_t>(args["time"].get<double>()),
      .profile = args["profile"].get<std::string>(),
      .durationMs = args["durationMs"].get<double>(),
      .mimeType = args["mimeType"].get<std::string>(),
      .audio = args["audio"].get<std::string>(),
  };
  return nullOr(call.host.failedClips().save(clip));
}

void failedClipList(CommandCall& call, Json, LaterAnswer answer) {
  postToClipReader(
      call, [](FailedClips& clips) { return clips.list(); }, answer);
}

void failedClipRead(CommandCall& call, Json args, LaterAnswer answer) {
  postToClipReader(
      call, [name = args["name"].get<std::string>()](FailedClips& clips) { return clips.read(name); },
      answer);
}

Result<Json> failedClipDelete(CommandCall& call, const Json& args) {
  auto removed = call.host.failedClips().remove(args["name"].get<std::string>());
  if (!removed) return Error{removed.error()};
  return Json(removed.value());
}

}  // namespace corvane::commands
