#include "core/failed_clips.hpp"

#include <gtest/gtest.h>

using namespace corvane;

TEST(FailedClips, NamesArePlainIds) {
  const std::pair<std::string, bool> cases[] = {
      {"3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b", true},
      {"clip-1", true},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"", false},
      {"../corvane-data", false},
      {"a/b", false},
      {"a\\b", false},
      {"clip.json", false},
      {".hidden", false},
      {"caf\xc3\xa9", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(isValidClipName(name), ok) << name;
}

TEST(FailedClips, ClipFieldsAreChecked) {
  EXPECT_TRUE(checkClipFields("GkXfow==", "slack", "audio/webm;codecs=opus"));
  EXPECT_TRUE(checkClipFields("GkXf", "", "audio/webm"));
  const std::tuple<std::string, std::string, std::string> bad[] = {
      {"", "generic", "audio/webm"},           // no audio
      {"GkXfow=", "generic", "audio/webm"},    // not a multiple of 4
      {"GkX=ow==", "generic", "audio/webm"},   // padding inside
      {"Gk\"fow==", "generic", "audio/webm"},  // not Base64
      {"G===", "generic", "audio/webm"},       // three pads
      {"GkXfow==", "a\nb", "audio/webm"},      // control character
      {"GkXfow==", std::string(129, 'p'), "audio/webm"},
  };
  for (const auto& [audio, profile, type] : bad) EXPECT_FALSE(checkClipFields(audio, profile, type)) << audio;
  EXPECT_FALSE(checkClipFields(std::string(kMaxClipBase64Chars + 4, 'A'), "generic", "audio/webm"));
}

TEST(FailedClips, PrunesPastTheNewestTwentyAndAfterSevenDays) {
  const std::int64_t now = 1'800'000'000'000;
  std::vector<ClipFile> clips;
  // 22 fresh clips a minute apart: the two oldest go.
  for (int i = 0; i < 22; ++i) clips.push_back({"c" + std::to_string(100 + i), now - i * 60'000});
  auto doomed = clipsToPrune(clips, now);
  EXPECT_EQ(doomed, (std::vector<std::string>{"c120", "c121"}));

  // Age alone: exactly seven days stays, a millisecond more goes.
  doomed = clipsToPrune(
      {{"edge", now - kFailedClipMaxAgeMs}, {"old", now - kFailedClipMaxAgeMs - 1}, {"new", now}}, now);
  EXPECT_EQ(doomed, std::vector<std::string>{"old"});

  // The window in plain figures, so that a wrong constant cannot pass: kept
  // for six days and 23 hours, gone a millisecond after seven days.
  constexpr std::int64_t hour = 3'600'000, day = 24 * hour;
  doomed = clipsToPrune({{"kept", now - (6 * day + 23 * hour)}, {"gone", now - (7 * day + 1)}}, now);
  EXPECT_EQ(doomed, std::vector<std::string>{"gone"});

  // Equal times: the larger name counts as newer, whatever the listing order.
  std::vector<ClipFile> same;
  for (int i = 0; i < 21; ++i) same.push_back({"s" + std::to_string(10 + (i * 7) % 21), now});
  EXPECT_EQ(clipsToPrune(same, now), std::vector<std::string>{"s10"});
  EXPECT_TRUE(clipsToPrune({}, now).empty());
}

// A listing reads a clip's details from the two ends of its file: the start
// of a file written now, the end of one written before (audio first).
TEST(FailedClips, DetailsComeFromEitherEndOfTheFile) {
  const std::string audio(20, 'A');
  const std::string now = clipFileStart(7, "slack", 1500, "audio/webm") + audio + std::string(kClipFileEnd);
  const std::string before =
      R"({"audio":")" + audio + R"(","durationMs":900,"mimeType":"audio/ogg","profile":"terminal","time":5})";
  const auto details = [](int time, const char* profile, int ms, const char* type) {
    return nlohmann::json{{"time", time}, {"profile", profile}, {"durationMs", ms}, {"mimeType", type}};
  };
  struct Case {
    std::string head, tail;
    bool whole;
    nlohmann::json expected;  // null: not a clip
  };
  const Case cases[] = {
      {now, now, true, details(7, "slack", 1500, "audio/webm")},
      {before, before, true, details(5, "terminal", 900, "audio/ogg")},
      {now.substr(0, 90), now.substr(now.size() - 8), false, details(7, "slack", 1500, "audio/webm")},
      {before.substr(0, 14), before.substr(12), false, details(5, "terminal", 900, "audio/ogg")},
      // Before the quote that closes the audio: Base64 only.
      {before.substr(0, 14), "A}A" + before.substr(20), false, nullptr},
      // A file cut short: its end is missing.
      {now.substr(0, 90), audio, false, nullptr},
      {R"({"time":1})", R"({"time":1})", true, nullptr},
      {"not json", "not json", true, nullptr},
      {R"({"time":1,"x":{"audio":"A)", R"(AA"}})", false, nullptr},
  };
  for (const auto& c : cases) {
    auto got = clipDetails(c.head, c.tail, c.whole);
    if (c.expected.is_null())
      EXPECT_FALSE(got) << c.head;
    else
      EXPECT_EQ(got.ok() ? got.value() : nlohmann::json("error: " + got.error()), c.expected) << c.head;
  }
}
