// The offline transcription commands of the main page. The status answers at
// once; loading and transcribing answer {"pending": id} and follow on the
// bridge once the speech thread is done (offline_speech.hpp). UI thread.
#include <QPointer>

#include "app/bridge.hpp"
#include "app/host.hpp"

namespace corvane {

QString Host::deferSpeechCommand(AppWindow& caller, const CommandSpec& entry, Json args) {
  const auto text = [](const Json& reply) {
    return QString::fromStdString(reply.dump(-1, ' ', false, Json::error_handler_t::replace));
  };
  auto checked = deferralBridge(caller, entry, args);
  if (!checked) return text(Json{{"err", checked.error()}});
  BridgeObject* bridge = checked.value();
  const int id = bridge->reserveReply();
  auto answer = [bridge = QPointer<BridgeObject>(bridge), id, text](Result<Json> result) {
    if (!bridge) return;
    bridge->answerLater(id, text(result ? Json{{"ok", result.value()}} : Json{{"err", result.error()}}));
  };
  if (entry.name == "local_stt_load") {
    offlineSpeech_.load(static_cast<int>(args["keepLoadedMinutes"].get<double>()), std::move(answer));
  } else {
    offlineSpeech_.transcribe(std::move(args["audio"].get_ref<std::string&>()),
                              args["sampleRate"].get<double>(), std::move(answer));
  }
  return text(Json{{"pending", id}});
}

Result<Json> Host::speechCommand(const std::string& name) {
  if (name == "local_stt_status") return offlineSpeech_.status();
  // Loading and transcribing take seconds: they only run off the UI thread.
  return Error{"command " + name + " answers only through the bridge"};
}

}  // namespace corvane
