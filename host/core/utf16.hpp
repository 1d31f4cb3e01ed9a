#pragma once
// Lengths and cuts measured in UTF-16 code units, the unit the host's limits
// are stated in, applied to the UTF-8 strings the host carries everywhere.
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// Number of UTF-16 units the text takes. A malformed UTF-8 sequence counts as
// one unit (it decodes to U+FFFD).
std::size_t utf16Length(std::string_view utf8);

// The longest prefix of the text that fits in `maxUnits` UTF-16 units without
// splitting a character (a surrogate pair is kept whole or dropped whole).
// Malformed sequences become U+FFFD, so the result is always valid UTF-8.
std::string truncateUtf16(std::string_view utf8, std::size_t maxUnits);

// Decodes one code point at `pos` and advances past it. A malformed sequence
// (bad lead or continuation byte, overlong form, surrogate, beyond U+10FFFF,
// truncated) yields U+FFFD and consumes one byte.
char32_t decodeUtf8At(std::string_view utf8, std::size_t& pos);

// The text with every malformed UTF-8 sequence replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view utf8);

// Appends the UTF-8 form of a code point (the caller passes a valid one).
void appendUtf8(std::string& out, char32_t cp);

}  // namespace corvane
