#include "platform/win32/text.hpp"

#include "core/utf16.hpp"

namespace corvane {
namespace {

bool isHigh(wchar_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(wchar_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decodes; `strict` stops at the first unpaired surrogate.
std::optional<std::string> decode(std::wstring_view utf16, bool strict) {
  std::string out;
  // Room for the worst case up front: no reallocation leaves a stray copy of
  // a secret behind in freed memory.
  out.reserve(utf16.size() * 3);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const wchar_t u = utf16[i];
    if (isHigh(u) && i + 1 < utf16.size() && isLow(utf16[i + 1])) {
      appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else if (isHigh(u) || isLow(u)) {
      if (strict) return std::nullopt;
      appendUtf8(out, 0xFFFD);
    } else {
      appendUtf8(out, static_cast<char32_t>(u));
    }
  }
  return out;
}

}  // namespace

std::wstring toWide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = decodeUtf8At(utf8, pos);
    if (cp >= 0x10000) {
      out += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(cp);
    }
  }
  return out;
}

std::string fromWide(std::wstring_view utf16) { return *decode(utf16, false); }

std::optional<std::string> fromWideStrict(std::wstring_view utf16) { return decode(utf16, true); }

}  // namespace corvane
