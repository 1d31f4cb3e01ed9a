#include "app/offline_speech.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "core/speech_input.hpp"

namespace corvane {
namespace {

using Json = nlohmann::json;

Json statusJson(const SpeechEngineStatus& s) {
  return {{"available", s.available}, {"reason", s.unavailableReason}, {"loaded", s.loaded},
          {"languages", s.languages}, {"memoryBytes", s.memoryBytes},  {"model", s.model}};
}

}  // namespace

OfflineSpeech::OfflineSpeech(std::unique_ptr<SpeechEngine> engine, std::chrono::milliseconds minute,
                             QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>(std::move(engine))), minute_(minute) {
  // Nothing runs on the speech thread yet: the first status is read here.
  shared_->status = shared_->engine->status();
  idleUnload_.setSingleShot(true);
  connect(&idleUnload_, &QTimer::timeout, this, [this] {
    post(
        [](SpeechEngine& engine) -> Result<Json> {
          engine.unload();
          return Json(nullptr);
        },
        nullptr);
  });
}

OfflineSpeech::~OfflineSpeech() = default;

Json OfflineSpeech::status() const {
  std::lock_guard lock(shared_->mu);
  return statusJson(shared_->status);
}

void OfflineSpeech::restartIdleTimer() {
  if (keepLoadedMinutes_ <= 0) {
    idleUnload_.stop();
    return;
  }
  idleUnload_.start(minute_ * keepLoadedMinutes_);
}

void OfflineSpeech::post(std::function<Result<Json>(SpeechEngine&)> job, Answer done) {
  worker_.post([shared = shared_, job = std::move(job), done = std::move(done),
                self = QPointer<OfflineSpeech>(this)]() mutable {
    Result<Json> result = job(*shared->engine);
    {
      std::lock_guard lock(shared->mu);
      shared->status = shared->engine->status();
    }
    // The application object outlives every window and this service; the
    // answer checks that the service is still there before touching it.
    // A job left behind at exit may finish after the application is gone.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [self, done = std::move(done), result = std::move(result)]() mutable {
          if (!self) return;
          if (self->status().value("loaded", false)) self->restartIdleTimer();
          if (done) done(std::move(result));
        },
        Qt::QueuedConnection);
  });
}

void OfflineSpeech::load(int keepLoadedMinutes, Answer done) {
  keepLoadedMinutes_ = std::max(0, keepLoadedMinutes);
  idleUnload_.stop();  // in use again: the time without use starts after this job
  post(
      [](SpeechEngine& engine) -> Result<Json> {
        if (auto loaded = engine.load(); !loaded) return Error{loaded.error()};
        return statusJson(engine.status());
      },
      std::move(done));
}

void OfflineSpeech::transcribe(std::string audioBase64, double sampleRate, Answer done) {
  idleUnload_.stop();
  post(
      [audio = std::move(audioBase64), sampleRate](SpeechEngine& engine) -> Result<Json> {
        if (auto rate = checkSpeechRate(sampleRate); !rate) return Error{rate.error()};
        auto samples = speechSamplesFromBase64(audio);
        if (!samples) return Error{samples.error()};
        const std::string model = engine.status().model;
        if (tooShortForSpeech(samples.value().size())) return Json{{"text", ""}, {"model", model}};
        auto words = engine.transcribe(samples.value());
        if (!words) return Error{words.error()};
        return Json{{"text", tidyTranscript(words.value())}, {"model", model}};
      },
      std::move(done));
}

}  // namespace corvane
