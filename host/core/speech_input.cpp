#include "core/speech_input.hpp"

#include <array>
#include <cmath>
#include <sstream>

namespace corvane {
namespace {

constexpr std::size_t kMaxSpeechBytes =
    static_cast<std::size_t>(kMaxSpeechSeconds) * kSpeechSampleRate * sizeof(std::int16_t);

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }

// "i", "i'm", "i'll", "i'd", "i've" as whole words.
bool isFirstPersonI(std::string_view word) {
  return word == "i" || (word.size() > 2 && word[0] == 'i' && word[1] == '\'');
}

}  // namespace

Result<std::vector<std::int16_t>> speechSamplesFromBase64(std::string_view base64) {
  if (base64.size() % 4 != 0) return Error{"The audio is not Base64"};
  const std::size_t padding = base64.ends_with("==") ? 2 : base64.ends_with("=") ? 1 : 0;
  const std::size_t bytes = base64.size() / 4 * 3 - padding;
  if (bytes > kMaxSpeechBytes)
    return Error{"The recording is too long to transcribe on this computer (at most " +
                 std::to_string(kMaxSpeechSeconds / 60) + " minutes)"};
  if (bytes % 2 != 0) return Error{"The audio is not 16-bit samples (odd byte count)"};
  std::vector<std::int16_t> samples;
  samples.reserve(bytes / 2);
  std::uint32_t quad = 0;
  int inQuad = 0;
  std::array<std::uint8_t, 2> pair{};
  int inPair = 0;
  const auto take = [&](std::uint8_t byte) {
    pair[inPair++] = byte;
    if (inPair == 2) {
      samples.push_back(static_cast<std::int16_t>(pair[0] | (pair[1] << 8)));
      inPair = 0;
    }
  };
  for (std::size_t i = 0; i < base64.size(); ++i) {
    const char c = base64[i];
    if (c == '=') {
      if (i < base64.size() - padding) return Error{"The audio is not Base64"};
      continue;
    }
    const int v = base64Value(c);
    if (v < 0) return Error{"The audio is not Base64"};
    quad = (quad << 6) | static_cast<std::uint32_t>(v);
    if (++inQuad == 4) {
      take(static_cast<std::uint8_t>(quad >> 16));
      take(static_cast<std::uint8_t>(quad >> 8));
      take(static_cast<std::uint8_t>(quad));
      quad = 0;
      inQuad = 0;
    }
  }
  // The last group: 2 or 3 characters carry 1 or 2 bytes.
  if (inQuad == 2) take(static_cast<std::uint8_t>(quad >> 4));
  if (inQuad == 3) {
    take(static_cast<std::uint8_t>(quad >> 10));
    take(static_cast<std::uint8_t>(quad >> 2));
  }
  return samples;
}

Status checkSpeechRate(double sampleRate) {
  if (std::isfinite(sampleRate) && sampleRate == kSpeechSampleRate) return okStatus();
  std::ostringstream rate;
  rate << sampleRate;
  return Error{"Offline transcription needs 16000 Hz audio, not " + rate.str() + " Hz"};
}

bool tooShortForSpeech(std::size_t sampleCount) {
  return sampleCount * 1000 < static_cast<std::size_t>(kMinSpeechMs) * kSpeechSampleRate;
}

std::string tidyTranscript(std::string_view words) {
  std::string out;
  std::istringstream in{std::string(words)};
  std::string word;
  while (in >> word) {
    if (isFirstPersonI(word)) word[0] = 'I';
    if (!out.empty()) out += ' ';
    out += word;
  }
  if (out.empty()) return out;
  if (isAsciiLower(out[0])) out[0] = static_cast<char>(out[0] - 'a' + 'A');
  const char last = out.back();
  if (last != '.' && last != '?' && last != '!') out += '.';
  return out;
}

}  // namespace corvane
