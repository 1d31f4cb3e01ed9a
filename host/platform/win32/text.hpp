#pragma once
// UTF-8 (what the host carries) to UTF-16 (what the wide Win32 calls take)
// and back. Written without the code-page functions so the rules for broken
// input are ours: malformed UTF-8 and unpaired surrogates become U+FFFD.
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

std::wstring toWide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string fromWide(std::wstring_view utf16);
// nullopt when the text holds an unpaired surrogate (stored data we refuse
// to alter silently).
std::optional<std::string> fromWideStrict(std::wstring_view utf16);

}  // namespace corvane
