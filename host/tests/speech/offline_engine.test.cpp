// The offline engine against real read speech: the pocketsphinx test data's
// command clips and LibriVox clips, decoded by the system's English model.
#include <gtest/gtest.h>

#include "platform/speech_engine.hpp"
#include "speech_clips.hpp"

using namespace corvane;
using namespace corvane::speech_test;

namespace {

// One engine for the suite: loading takes about a second.
SpeechEngine& engine() {
  static std::unique_ptr<SpeechEngine> e = makeSpeechEngine();
  return *e;
}

std::string decode(const std::string& file) {
  auto samples = readSamples(testData(file));
  EXPECT_FALSE(samples.empty()) << file;
  auto text = engine().transcribe(samples);
  EXPECT_TRUE(text) << (text ? "" : text.error());
  return text ? text.value() : std::string();
}

}  // namespace

// Short commands in clear speech come out word for word. (The test data's
// other card clip, "four queen of clubs", is heard as "for a queen of
// clubs", the same sounds, and its digit clip was spoken for a digits-only
// grammar: neither is a fair exact case for a general English model.)
TEST(OfflineEngine, ShortCommandsComeOutExact) {
  const std::vector<ReadClip> commands = {
      {"goforward.raw", "go forward ten meters"},
      {"cards/001.wav", "ten of clubs"},
      {"cards/003.wav", "seven of clubs"},
      {"cards/004.wav", "five five"},
      {"cards/005.wav", "eight of spades four of clubs seven of hearts"},
  };
  for (const auto& clip : commands) EXPECT_EQ(decode(clip.file), clip.reference) << clip.file;
}

// A wrong sample rate or broken feature extraction gives near 100 %.
TEST(OfflineEngine, ReadSpeechStaysWithinAThirdOfWordsWrong) {
  std::size_t errors = 0, total = 0;
  for (const auto& clip : librivoxClips()) {
    const auto reference = words(clip.reference);
    const std::string heard = decode(clip.file);
    errors += wordErrors(reference, words(heard));
    total += reference.size();
    std::printf("  %s\n", heard.c_str());
  }
  const double rate = 100.0 * static_cast<double>(errors) / static_cast<double>(total);
  std::printf("word error rate over the LibriVox clips: %.1f %% (%zu of %zu words)\n", rate, errors, total);
  EXPECT_LE(rate, 35.0);
}

TEST(OfflineEngine, SilenceGivesNoWords) {
  std::vector<std::int16_t> silence(2 * SpeechEngine::kSampleRate, 0);
  auto text = engine().transcribe(silence);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text.value(), "");
}

TEST(OfflineEngine, UnloadThenReloadGivesTheSameText) {
  const std::string file = librivoxClips()[1].file;
  const std::string before = decode(file);
  engine().unload();
  EXPECT_FALSE(engine().status().loaded);
  EXPECT_EQ(engine().status().memoryBytes, 0u);
  ASSERT_TRUE(engine().load());
  EXPECT_TRUE(engine().status().loaded);
  EXPECT_EQ(decode(file), before);
}

TEST(OfflineEngine, MissingModelIsAClearError) {
  auto missing = makeSpeechEngine({.modelDir = "/nonexistent/corvane-model"});
  const SpeechEngineStatus status = missing->status();
  EXPECT_FALSE(status.available);
  EXPECT_NE(status.unavailableReason.find("not installed"), std::string::npos) << status.unavailableReason;
  auto loaded = missing->load();
  ASSERT_FALSE(loaded);
  EXPECT_NE(loaded.error().find("/nonexistent/corvane-model"), std::string::npos) << loaded.error();
  std::vector<std::int16_t> samples(SpeechEngine::kSampleRate, 0);
  EXPECT_FALSE(missing->transcribe(samples));
}
