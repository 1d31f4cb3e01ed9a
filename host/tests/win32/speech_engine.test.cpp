// The Windows build has no offline engine: it says so, and every call fails
// with the same plain reason instead of crashing.
#include "platform/speech_engine.hpp"

#include <gtest/gtest.h>

using namespace corvane;

TEST(SpeechEngine, ReportsItselfUnavailable) {
  auto engine = makeSpeechEngine();
  const SpeechEngineStatus status = engine->status();
  EXPECT_FALSE(status.available);
  EXPECT_FALSE(status.loaded);
  EXPECT_EQ(status.unavailableReason, "This build has no offline speech engine");
  EXPECT_FALSE(engine->load());
  const std::int16_t samples[16000] = {};
  EXPECT_FALSE(engine->transcribe(samples));
}
