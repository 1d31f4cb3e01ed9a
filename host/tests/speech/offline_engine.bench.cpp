// Figures for the offline engine, printed and never asserted: model load
// time, the process's memory before, while and after the model is loaded,
// and the wait from the key's release to the text for 5 s and 15 s of
// speech, decoded whole after the release or fed while the user speaks (in
// real time, 100 ms at a time), with the word error rate of both ways.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "platform/speech_engine.hpp"
#include "speech_clips.hpp"

using namespace corvane;
using namespace corvane::speech_test;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double residentMiB() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * 4096 / (1024 * 1024);
}

struct Speech {
  std::vector<std::int16_t> samples;
  std::string reference;
};

// Some of the LibriVox clips end to end (by their place in the list).
Speech utterance(std::initializer_list<std::size_t> clips) {
  Speech s;
  for (const std::size_t i : clips) {
    const auto& clip = librivoxClips()[i];
    const auto samples = readSamples(testData(clip.file));
    s.samples.insert(s.samples.end(), samples.begin(), samples.end());
    s.reference += std::string(s.reference.empty() ? "" : " ") + clip.reference;
  }
  return s;
}

double errorRate(const std::string& reference, const std::string& heard) {
  const auto ref = words(reference);
  return 100.0 * static_cast<double>(wordErrors(ref, words(heard))) / static_cast<double>(ref.size());
}

// Whole utterance after the release: the wait is the whole decode.
double decodeAfterRelease(SpeechEngine& engine, const Speech& s, std::string& heard) {
  const auto release = Clock::now();
  heard = engine.transcribe(s.samples).value();
  return seconds(Clock::now() - release);
}

// Fed in real time while "speaking": the wait is the tail after the release.
double feedWhileSpeaking(SpeechEngine& engine, const Speech& s, std::string& heard) {
  constexpr std::size_t kPiece = SpeechEngine::kSampleRate / 10;
  auto utterance = std::move(engine.startUtterance().value());
  auto due = Clock::now();
  for (std::size_t at = 0; at < s.samples.size(); at += kPiece) {
    due += std::chrono::milliseconds(100);
    std::this_thread::sleep_until(due);
    (void)utterance->feed(std::span(s.samples).subspan(at, std::min(kPiece, s.samples.size() - at)));
  }
  const auto release = Clock::now();
  heard = utterance->finish().value();
  return seconds(Clock::now() - release);
}

}  // namespace

int main() {
  const double idle = residentMiB();
  auto engine = makeSpeechEngine();
  auto start = Clock::now();
  if (auto loaded = engine->load(); !loaded) {
    std::fprintf(stderr, "%s\n", loaded.error().c_str());
    return 1;
  }
  std::printf("model load (first): %.2f s\n", seconds(Clock::now() - start));
  std::printf("memory: %.0f MiB before load, %.0f MiB loaded (engine's own estimate %.0f MiB)\n", idle,
              residentMiB(), static_cast<double>(engine->status().memoryBytes) / (1024 * 1024));

  // About 5 s (one clip) and 15 s (three).
  for (const Speech& s : {utterance({2}), utterance({0, 3, 1})}) {
    std::string whole, fed;
    // A fresh decoder for each way: the app's first dictation after a load.
    engine->unload();
    const double wait = decodeAfterRelease(*engine, s, whole);
    engine->unload();
    const double tail = feedWhileSpeaking(*engine, s, fed);
    std::printf(
        "%.1f s of speech: release to text %.2f s decoded after release (WER %.0f %%), %.2f s fed while "
        "speaking (WER %.0f %%)\n",
        static_cast<double>(s.samples.size()) / SpeechEngine::kSampleRate, wait,
        errorRate(s.reference, whole), tail, errorRate(s.reference, fed));
  }

  // Accuracy both ways over the five clips, each on a fresh decoder.
  std::size_t total = 0, wholeErrors = 0, fedErrors = 0;
  for (const auto& clip : librivoxClips()) {
    Speech s{readSamples(testData(clip.file)), clip.reference};
    const auto ref = words(clip.reference);
    std::string heard;
    engine->unload();
    heard = engine->transcribe(s.samples).value();
    wholeErrors += wordErrors(ref, words(heard));
    engine->unload();
    auto utterance = std::move(engine->startUtterance().value());
    (void)utterance->feed(s.samples);
    heard = utterance->finish().value();
    fedErrors += wordErrors(ref, words(heard));
    total += ref.size();
  }
  std::printf("LibriVox WER, fresh decoder per clip: %.1f %% decoded whole, %.1f %% fed while speaking\n",
              100.0 * static_cast<double>(wholeErrors) / static_cast<double>(total),
              100.0 * static_cast<double>(fedErrors) / static_cast<double>(total));

  start = Clock::now();
  engine->unload();
  std::printf("memory after unload: %.0f MiB\n", residentMiB());
  (void)engine->load();
  std::printf("model load (again): %.2f s\n", seconds(Clock::now() - start));
  return 0;
}
