// Offline transcription. The status answers at once; loading and
// transcribing take seconds, answer {"pending": id} and follow on the
// bridge once the speech thread is done (offline_speech.hpp). UI thread.
#include "app/commands/handlers.hpp"
#include "app/host.hpp"

namespace corvane::commands {

Result<Json> localSttStatus(CommandCall& call, const Json&) { return call.host.offlineSpeech().status(); }

void localSttLoad(CommandCall& call, Json args, LaterAnswer answer) {
  call.host.offlineSpeech().load(static_cast<int>(args["keepLoadedMinutes"].get<double>()),
                                 [answer](Result<Json> result) { answer(result); });
}

void localSttTranscribe(CommandCall& call, Json args, LaterAnswer answer) {
  call.host.offlineSpeech().transcribe(std::move(args["audio"].get_ref<std::string&>()),
                                       args["sampleRate"].get<double>(),
                                       [answer](Result<Json> result) { answer(result); });
}

}  // namespace corvane::commands
