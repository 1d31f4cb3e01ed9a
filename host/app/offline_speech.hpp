#pragma once
// Offline transcription for the main page: the speech engine on a thread of
// its own, loaded when a hotkey is pressed and unloaded after a time without
// use, so the idle footprint stays that of a program without a model.
//
// Threads: the public methods run on the UI thread; every engine call runs on
// the speech thread, one at a time in the order posted; each answer comes
// back on the UI thread through the caller's callback. A job still running at
// exit is left behind by the worker and reaches nothing of this object.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/serial_worker.hpp"
#include "core/result.hpp"
#include "platform/speech_engine.hpp"

namespace corvane {

class OfflineSpeech : public QObject {
 public:
  using Answer = std::function<void(Result<nlohmann::json>)>;
  static constexpr int kDefaultKeepLoadedMinutes = 5;

  // `minute`: the length of one minute of the keep-loaded setting (tests
  // shorten it).
  explicit OfflineSpeech(std::unique_ptr<SpeechEngine> engine,
                         std::chrono::milliseconds minute = std::chrono::minutes(1),
                         QObject* parent = nullptr);
  ~OfflineSpeech() override;

  // {available, reason, loaded, languages, memoryBytes, model}, as of the
  // last job that finished.
  nlohmann::json status() const;
  // Loads the model and keeps it for `keepLoadedMinutes` after its last use
  // (0: until the program ends). Answers the status.
  void load(int keepLoadedMinutes, Answer done);
  // Decodes Base64 16-bit samples at `sampleRate` (which must be 16 kHz).
  // Answers {text, model}: the tidied sentence, "" when nothing was heard.
  void transcribe(std::string audioBase64, double sampleRate, Answer done);

 private:
  void post(std::function<Result<nlohmann::json>(SpeechEngine&)> job, Answer done);
  void restartIdleTimer();

  // Shared with the jobs: the engine outlives a job left behind at exit.
  struct Shared {
    explicit Shared(std::unique_ptr<SpeechEngine> e) : engine(std::move(e)) {}
    std::unique_ptr<SpeechEngine> engine;
    std::mutex mu;              // guards `status`
    SpeechEngineStatus status;  // written by the speech thread after each job
  };
  std::shared_ptr<Shared> shared_;
  QTimer idleUnload_;
  std::chrono::milliseconds minute_;
  int keepLoadedMinutes_ = kDefaultKeepLoadedMinutes;
  // Declared last: destroyed first, so no job starts once the rest is gone.
  SerialWorker worker_;
};

}  // namespace corvane
