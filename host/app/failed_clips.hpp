#pragma once
// Dictations whose transcription failed, kept as one JSON file per clip in
// the data folder's "failed-clips" folder (0700, files 0600: they are the
// user's voice) until a retry succeeds, the user discards them, or they age
// out. Every save and every listing tidies the folder (core/failed_clips.hpp).
// Names come from the page and are checked before they touch a path.
// Holds nothing but the folder's place: the UI thread saves and deletes,
// while listings and reads (files of up to 36 MiB) run on a worker thread
// with a copy.
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace corvane {

inline constexpr const char* kFailedClipsFolder = "failed-clips";

struct FailedClip {
  std::string name;
  std::int64_t time = 0;  // when it was recorded, ms since the epoch
  std::string profile;    // the target application profile id
  double durationMs = 0;
  std::string mimeType;
  std::string audio;  // Base64
};

class FailedClips {
 public:
  explicit FailedClips(QString dataDir);

  Status save(const FailedClip& clip);
  // Newest first, without the audio: [{name, time, profile, durationMs,
  // mimeType}]. Reads a few kilobytes of each file, never the audio.
  Result<nlohmann::json> list();
  // The whole record, audio included.
  Result<nlohmann::json> read(const std::string& name);
  // False when there was no such clip.
  Result<bool> remove(const std::string& name);

  QString folder() const;

 private:
  void prune();
  QString fileOf(const std::string& name) const;
  QString dataDir_;
};

}  // namespace corvane
