#pragma once
// The rules of the failed-dictation folder: which names a page may use for a
// kept clip, what a clip record must hold, and which clips go when the
// folder is tidied (past the newest kMaxFailedClips, or older than
// kFailedClipMaxAgeMs). Pure: the app's FailedClips applies them to files.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace corvane {

inline constexpr std::size_t kMaxFailedClips = 20;
inline constexpr std::int64_t kFailedClipMaxAgeMs = 7LL * 24 * 60 * 60 * 1000;
// Base64 of a 25 MB upload (the transcription services' limit), rounded up.
inline constexpr std::size_t kMaxClipBase64Chars = 36 * 1024 * 1024;
inline constexpr std::size_t kMaxClipTextField = 128;

// 1 to 64 of [A-Za-z0-9-]: no dot, slash or other path part can get in.
[[nodiscard]] bool isValidClipName(std::string_view name);

// The audio is standard Base64 (with padding) within kMaxClipBase64Chars;
// the profile id and the media type are short printable ASCII.
[[nodiscard]] Status checkClipFields(std::string_view audioBase64, std::string_view profile,
                                     std::string_view mimeType);

// A clip file is one JSON object: {"durationMs", "mimeType", "profile",
// "time", "audio"}. The details come first, so a listing reads the first few
// hundred bytes of a file of up to 36 MiB; files written before kept the
// audio first and the details after it, and still read back.
// The text of a new file up to the audio's first character; the audio and
// kClipFileEnd follow.
[[nodiscard]] std::string clipFileStart(std::int64_t time, std::string_view profile, double durationMs,
                                        std::string_view mimeType);
inline constexpr std::string_view kClipFileEnd = "\"}";
// How much of each end of a file clipDetails needs; a file up to twice this
// size is read whole.
inline constexpr std::size_t kClipFileEndBytes = 4096;
// The details of a clip, {time, profile, durationMs, mimeType} (each
// defaulted when missing), from the first and the last kClipFileEndBytes of
// its file; or an error when they do not hold a clip. `whole`: both are the
// whole file.
[[nodiscard]] Result<nlohmann::json> clipDetails(std::string_view head, std::string_view tail, bool whole);

struct ClipFile {
  std::string name;
  std::int64_t modifiedMs = 0;
};

// The names to delete: every clip older than kFailedClipMaxAgeMs at `nowMs`,
// and every clip past the kMaxFailedClips newest (ties: the larger name is
// the newer, so the choice does not depend on the listing order).
[[nodiscard]] std::vector<std::string> clipsToPrune(std::vector<ClipFile> clips, std::int64_t nowMs);

}  // namespace corvane
