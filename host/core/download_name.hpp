#pragma once
// File names for downloads the pages start (the dictionary export): the
// page's suggested name reduced to a plain file name, and the first free
// variant of it in the download folder, so an existing file is never
// overwritten.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace corvane {

// The last path component of `suggested` with control characters and the
// characters Windows forbids in names replaced by "_"; "download" when
// nothing usable is left (empty, "." or "..").
[[nodiscard]] std::string safeDownloadName(const std::string& suggested);

// `name`, or "stem (1).ext", "stem (2).ext" … : the first for which `exists`
// is false. The extension is the part after the last dot that is not the
// first character ("archive.tar.gz" → "archive.tar (1).gz", ".env" → ".env (1)").
[[nodiscard]] std::string uniqueDownloadName(const std::string& name,
                                             const std::function<bool(const std::string&)>& exists);

// The name a page's export is saved under: safeDownloadName, then without
// format characters (bidirectional controls, zero-width and other invisible
// marks) and C1 controls, and without leading dots, dashes and blanks (no
// hidden file, nothing a shell would read as an option). The pages export
// JSON only: any other extension is refused, and so is a name with nothing
// before ".json". The error is the line the host logs.
[[nodiscard]] Result<std::string> exportDownloadName(const std::string& suggested);

inline constexpr std::int64_t kDownloadGestureMs = 5000;
inline constexpr std::size_t kMaxDownloadsPerMinute = 5;

// Which downloads the pages may start: only the main window's, only within
// kDownloadGestureMs of the user's last click or key press in that window,
// and at most kMaxDownloadsPerMinute accepted in any minute. A page cannot
// make a gesture: its own clicks are not the window system's. UI thread.
class DownloadGate {
 public:
  void userGesture(std::int64_t nowMs) { lastGestureMs_ = nowMs; }
  // Ok counts the download as accepted; the error says why it is refused.
  [[nodiscard]] Status admit(bool fromMainWindow, std::int64_t nowMs);

 private:
  std::optional<std::int64_t> lastGestureMs_;
  std::deque<std::int64_t> acceptedMs_;
};

}  // namespace corvane
