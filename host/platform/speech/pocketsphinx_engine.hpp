#pragma once
// The first offline engine: CMU pocketsphinx with the US English acoustic
// model, language model and pronouncing dictionary of the system's package.
// Output is lower-case words without punctuation. One decoder, loaded on
// demand and freed by unload(); the engine's thread runs every method.
#include <filesystem>

#include "platform/speech_engine.hpp"

struct ps_decoder_s;

namespace corvane {

class PocketsphinxEngine : public SpeechEngine {
 public:
  explicit PocketsphinxEngine(std::filesystem::path modelDir);
  ~PocketsphinxEngine() override;

  SpeechEngineStatus status() const override;
  Status load() override;
  void unload() override;
  Result<std::string> transcribe(std::span<const std::int16_t> samples) override;
  Result<std::unique_ptr<SpeechUtterance>> startUtterance() override;

 private:
  class Utterance;
  // The first model file that is missing, or "" when all are there.
  std::string missingFile() const;

  std::filesystem::path modelDir_;
  ps_decoder_s* decoder_ = nullptr;
  std::size_t memoryBytes_ = 0;
};

}  // namespace corvane
