#include "core/download_name.hpp"

#include <string_view>

#include "core/utf16.hpp"

namespace corvane {
namespace {

// General category Cf (format), which holds every bidirectional control,
// and the C1 controls: invisible in a file name, or turning it around.
bool isInvisibleInName(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x605) || c == 0x61C || c == 0x6DD ||
         c == 0x70F || c == 0x890 || c == 0x891 || c == 0x8E2 || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206F) ||
         c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || c == 0x110BD || c == 0x110CD ||
         (c >= 0x13430 && c <= 0x1343F) || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
         c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F);
}

bool endsWithJson(std::string_view name) {
  constexpr std::string_view kExtension = ".json";
  if (name.size() <= kExtension.size()) return false;
  const std::string_view tail = name.substr(name.size() - kExtension.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
    if (c != kExtension[i]) return false;
  }
  return true;
}

}  // namespace

std::string safeDownloadName(const std::string& suggested) {
  const auto slash = suggested.find_last_of("/\\");
  std::string name = slash == std::string::npos ? suggested : suggested.substr(slash + 1);
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
        c == '|')
      c = '_';
  }
  // Trailing blanks and dots are dropped by Windows and would name another file.
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

Result<std::string> exportDownloadName(const std::string& suggested) {
  const std::string plain = safeDownloadName(suggested);
  std::string name;
  for (std::size_t pos = 0; pos < plain.size();) {
    const char32_t c = decodeUtf8At(plain, pos);
    if (!isInvisibleInName(c)) appendUtf8(name, c);
  }
  const auto first = name.find_first_not_of(".- ");
  name.erase(0, first == std::string::npos ? name.size() : first);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  if (!endsWithJson(name))
    return Error{"download refused: only .json files are saved, not \"" + name + "\""};
  return name;
}

Status DownloadGate::admit(bool fromMainWindow, std::int64_t nowMs) {
  if (!fromMainWindow) return Error{"download refused: only the main window may save files"};
  if (!lastGestureMs_ || nowMs < *lastGestureMs_ || nowMs - *lastGestureMs_ > kDownloadGestureMs)
    return Error{"download refused: no click or key press in the main window within the last " +
                 std::to_string(kDownloadGestureMs / 1000) + " seconds"};
  constexpr std::int64_t kMinuteMs = 60'000;
  while (!acceptedMs_.empty() && nowMs - acceptedMs_.front() >= kMinuteMs) acceptedMs_.pop_front();
  if (acceptedMs_.size() >= kMaxDownloadsPerMinute)
    return Error{"download refused: more than " + std::to_string(kMaxDownloadsPerMinute) +
                 " downloads in a minute"};
  acceptedMs_.push_back(nowMs);
  return okStatus();
}

std::string uniqueDownloadName(const std::string& name,
                               const std::function<bool(const std::string&)>& exists) {
  if (!exists(name)) return name;
  const auto dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot > 0;
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : "";
  for (int n = 1;; ++n) {
    std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
    if (!exists(candidate)) return candidate;
  }
}

}  // namespace corvane
