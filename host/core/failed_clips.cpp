#include "core/failed_clips.hpp"

#include <algorithm>

#include "core/json_text.hpp"

namespace corvane {
namespace {

bool isBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

bool isShortPrintable(std::string_view s) {
  if (s.size() > kMaxClipTextField) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

constexpr std::string_view kAudioKey = "\"audio\":\"";

// The details object as the listing gives it, from whatever the file held.
Result<nlohmann::json> detailsOf(const nlohmann::json& record) {
  if (!record.is_object()) return Error{"not a clip"};
  return nlohmann::json{{"time", record.value("time", nlohmann::json(0))},
                        {"profile", record.value("profile", nlohmann::json(""))},
                        {"durationMs", record.value("durationMs", nlohmann::json(0))},
                        {"mimeType", record.value("mimeType", nlohmann::json(""))}};
}

Result<nlohmann::json> parseDetails(std::string_view text) {
  if (!jsonDepthWithin(text)) return Error{"not a clip"};
  auto parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded() || parsed.contains("audio")) return Error{"not a clip"};
  return detailsOf(parsed);
}

}  // namespace

std::string clipFileStart(std::int64_t time, std::string_view profile, double durationMs,
                          std::string_view mimeType) {
  const nlohmann::json details = {
      {"time", time}, {"profile", profile}, {"durationMs", durationMs}, {"mimeType", mimeType}};
  std::string text = details.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text.pop_back();  // the closing brace: the audio comes last
  text += ',';
  text += kAudioKey;
  return text;
}

Result<nlohmann::json> clipDetails(std::string_view head, std::string_view tail, bool whole) {
  if (whole) {
    if (!jsonDepthWithin(head)) return Error{"not a clip"};
    auto record = nlohmann::json::parse(head.begin(), head.end(), nullptr, false);
    if (record.is_discarded() || !record.is_object() || !record.contains("audio") ||
        !record["audio"].is_string())
      return Error{"not a clip"};
    return detailsOf(record);
  }
  // Written before: {"audio":"<Base64>","durationMs":...}. Base64 holds no
  // quote, so the first quote of the tail closes the audio.
  if (head.starts_with("{\"audio\":\"")) {
    const auto quote = tail.find('"');
    if (quote == std::string_view::npos || quote + 1 >= tail.size()) return Error{"not a clip"};
    if (!std::all_of(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(quote),
                     [](char c) { return isBase64Char(c) || c == '='; }))
      return Error{"not a clip"};
    const std::string_view rest = tail.substr(quote + 1);
    if (rest == "}") return detailsOf(nlohmann::json::object());
    if (rest.front() != ',') return Error{"not a clip"};
    return parseDetails("{" + std::string(rest.substr(1)));
  }
  // Details first: {"durationMs":...,"audio":"<Base64>"}.
  const auto audio = head.find(std::string(",") + std::string(kAudioKey));
  if (audio == std::string_view::npos || !head.starts_with('{') || !tail.ends_with(kClipFileEnd))
    return Error{"not a clip"};
  return parseDetails(std::string(head.substr(0, audio)) + "}");
}

bool isValidClipName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

Status checkClipFields(std::string_view audio, std::string_view profile, std::string_view mimeType) {
  if (audio.empty()) return Error{"the clip has no audio"};
  if (audio.size() > kMaxClipBase64Chars) return Error{"the clip is too large to keep"};
  if (audio.size() % 4 != 0) return Error{"the clip audio is not Base64"};
  std::size_t body = audio.size();
  while (body > 0 && audio.size() - body < 2 && audio[body - 1] == '=') --body;
  for (std::size_t i = 0; i < body; ++i)
    if (!isBase64Char(audio[i])) return Error{"the clip audio is not Base64"};
  if (!isShortPrintable(profile)) return Error{"invalid profile id"};
  if (!isShortPrintable(mimeType)) return Error{"invalid media type"};
  return okStatus();
}

std::vector<std::string> clipsToPrune(std::vector<ClipFile> clips, std::int64_t nowMs) {
  std::sort(clips.begin(), clips.end(), [](const ClipFile& a, const ClipFile& b) {
    return a.modifiedMs != b.modifiedMs ? a.modifiedMs > b.modifiedMs : a.name > b.name;
  });
  std::vector<std::string> doomed;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (i >= kMaxFailedClips || nowMs - clips[i].modifiedMs > kFailedClipMaxAgeMs)
      doomed.push_back(clips[i].name);
  }
  return doomed;
}

}  // namespace corvane
