#pragma once
// Reading the read-speech clips of the pocketsphinx test data and scoring a
// transcript against its reference, for the offline engine's tests and
// benchmark. CORVANE_SPEECH_TESTDATA is the package's test data folder.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::speech_test {

inline std::string testData(const std::string& relative) {
  return std::string(CORVANE_SPEECH_TESTDATA) + "/" + relative;
}

// 16-bit little-endian samples of a headerless .raw file or of the "data"
// chunk of a .wav file; empty when the file cannot be read.
inline std::vector<std::int16_t> readSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::size_t begin = 0, size = bytes.size();
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0) {
    size = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
      std::uint32_t chunk = 0;
      std::memcpy(&chunk, bytes.data() + at + 4, 4);
      if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
        begin = at + 8;
        size = std::min<std::size_t>(chunk, bytes.size() - begin);
        break;
      }
      at += 8 + chunk + (chunk & 1);
    }
  }
  std::vector<std::int16_t> samples(size / 2);
  std::memcpy(samples.data(), bytes.data() + begin, samples.size() * 2);
  return samples;
}

// Lower-case words without punctuation, so a tidied sentence and the bare
// reference compare word for word.
inline std::vector<std::string> words(const std::string& text) {
  std::string clean;
  for (char c : text) {
    if (c == '.' || c == ',' || c == '?' || c == '!') continue;
    clean += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  std::istringstream in(clean);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Word-level edit distance (substitutions, insertions, deletions).
inline std::size_t wordErrors(const std::vector<std::string>& reference,
                              const std::vector<std::string>& hypothesis) {
  std::vector<std::size_t> row(hypothesis.size() + 1);
  for (std::size_t j = 0; j < row.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= reference.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= hypothesis.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t substitution = diagonal + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1);
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, substitution});
      diagonal = above;
    }
  }
  return row[hypothesis.size()];
}

struct ReadClip {
  const char* file;
  const char* reference;
};

// The five LibriVox clips with their reference transcripts (the package's
// "transcription" file, without the sentence marks).
inline const std::vector<ReadClip>& librivoxClips() {
  static const std::vector<ReadClip> clips = {
      {"librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
       "and mister john dashwood had then leisure to consider how much there might be prudently in his power "
       "to do for them"},
      {"librivox/sense_and_sensibility_01_austen_64kb-0880.wav", "he was not an ill disposed young man"},
      {"librivox/sense_and_sensibility_01_austen_64kb-0890.wav",
       "unless to be rather cold hearted and rather selfish is to be ill disposed"},
      {"librivox/sense_and_sensibility_01_austen_64kb-0920.wav",
       "had he married a more a amiable woman he might have been made still more respectable than he was"},
      {"librivox/sense_and_sensibility_01_austen_64kb-0930.wav",
       "he might even have been made amiable himself"},
  };
  return clips;
}

}  // namespace corvane::speech_test
