#pragma once
// The pure side of offline transcription: what audio the engine accepts, the
// page's Base64 samples turned into numbers, and the tidy-up of the engine's
// bare words into a sentence. No engine, no threads.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace corvane {

inline constexpr int kSpeechSampleRate = 16000;
inline constexpr int kMaxSpeechSeconds = 10 * 60;
// Shorter than this holds no word the engine could find; it answers empty
// text without decoding.
inline constexpr int kMinSpeechMs = 300;

// Little-endian 16-bit mono samples from standard Base64 (with padding).
// Refuses text that is not Base64, an odd byte count, and more than
// kMaxSpeechSeconds at kSpeechSampleRate before decoding it.
[[nodiscard]] Result<std::vector<std::int16_t>> speechSamplesFromBase64(std::string_view base64);

// The rate the page says it recorded at must be the engine's.
[[nodiscard]] Status checkSpeechRate(double sampleRate);

// True when the samples are too few for a word.
[[nodiscard]] bool tooShortForSpeech(std::size_t sampleCount);

// The engine's lower-case words as a sentence: single spaces, a capital
// first letter, "I" and its contractions capitalised, a full stop at the end
// unless the text already ends in punctuation. Empty stays empty.
[[nodiscard]] std::string tidyTranscript(std::string_view words);

}  // namespace corvane
