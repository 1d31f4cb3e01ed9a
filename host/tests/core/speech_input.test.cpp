#include "core/speech_input.hpp"

#include <gtest/gtest.h>

using namespace corvane;

TEST(SpeechInput, SamplesFromBase64) {
  // 0x0001, 0x7fff, -1 (0xffff), -32768 (0x8000), little-endian.
  auto samples = speechSamplesFromBase64("AQD/f///AIA=");
  ASSERT_TRUE(samples) << samples.error();
  EXPECT_EQ(samples.value(), (std::vector<std::int16_t>{1, 32767, -1, -32768}));

  struct Case {
    const char* base64;
    const char* error;
  };
  for (const Case& c : {Case{"AQD", "not Base64"}, Case{"AQ*AAAAA", "not Base64"},
                        Case{"A=AAAAAA", "not Base64"}, Case{"AQA=", ""}, Case{"AQ==", "odd byte count"}}) {
    auto r = speechSamplesFromBase64(c.base64);
    if (*c.error == 0) {
      EXPECT_TRUE(r) << c.base64;
    } else {
      ASSERT_FALSE(r) << c.base64;
      EXPECT_NE(r.error().find(c.error), std::string::npos) << c.base64 << ": " << r.error();
    }
  }
}

// The length is judged from the text's size, before anything is decoded.
TEST(SpeechInput, RefusesMoreThanTenMinutes) {
  const std::size_t tenMinutesBytes = 600u * 16000 * 2;
  const std::string justFits(tenMinutesBytes / 3 * 4, 'A');
  EXPECT_TRUE(speechSamplesFromBase64(justFits));
  const std::string tooLong((tenMinutesBytes / 3 + 1) * 4, 'A');
  auto r = speechSamplesFromBase64(tooLong);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The recording is too long to transcribe on this computer (at most 10 minutes)");
}

TEST(SpeechInput, RateAndLength) {
  EXPECT_TRUE(checkSpeechRate(16000));
  EXPECT_EQ(checkSpeechRate(48000).error(), "Offline transcription needs 16000 Hz audio, not 48000 Hz");
  EXPECT_FALSE(checkSpeechRate(16000.5));
  EXPECT_TRUE(tooShortForSpeech(3200));  // 0.2 s
  EXPECT_FALSE(tooShortForSpeech(4800));
}

TEST(SpeechInput, TidiesBareWordsIntoASentence) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"   ", ""},
      {"go forward ten meters", "Go forward ten meters."},
      {"  i think  i'm   late ", "I think I'm late."},
      {"is it ready?", "Is it ready?"},
      {"ice is cold", "Ice is cold."},
      {"it's i've and i'd", "It's I've and I'd."},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(tidyTranscript(in), out) << in;
}
