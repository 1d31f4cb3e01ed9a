// Picks the build's offline engine. CORVANE_HAVE_POCKETSPHINX comes from the
// build option that found the library; a build without it (the Windows build)
// gets an engine that says it is not there.
#include "platform/speech_engine.hpp"

#if CORVANE_HAVE_POCKETSPHINX
#include "platform/speech/pocketsphinx_engine.hpp"
#endif

namespace corvane {
namespace {

class UnavailableEngine : public SpeechEngine {
 public:
  SpeechEngineStatus status() const override {
    SpeechEngineStatus s;
    s.unavailableReason = kReason;
    return s;
  }
  Status load() override { return Error{std::string(kReason)}; }
  void unload() override {}
  Result<std::string> transcribe(std::span<const std::int16_t>) override {
    return Error{std::string(kReason)};
  }
  Result<std::unique_ptr<SpeechUtterance>> startUtterance() override { return Error{std::string(kReason)}; }

 private:
  static constexpr std::string_view kReason = "This build has no offline speech engine";
};

}  // namespace

std::unique_ptr<SpeechEngine> makeSpeechEngine(const SpeechEngineOptions& options) {
#if CORVANE_HAVE_POCKETSPHINX
  return std::make_unique<PocketsphinxEngine>(
      options.modelDir.empty() ? std::string(CORVANE_POCKETSPHINX_MODEL_DIR) : options.modelDir);
#else
  (void)options;
  return std::make_unique<UnavailableEngine>();
#endif
}

}  // namespace corvane
