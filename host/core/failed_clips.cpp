#include "core/failed_clips.hpp"

#include <algorithm>

namespace corvane {
namespace {

bool isBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

bool isShortPrintable(std::string_view s) {
  if (s.size() > kMaxClipTextField) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

}  // namespace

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
