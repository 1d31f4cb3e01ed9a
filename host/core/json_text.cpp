#include "core/json_text.hpp"

#include <optional>

namespace corvane {
namespace {

std::optional<unsigned> hex4(std::string_view text, std::size_t pos) {
  if (pos + 4 > text.size()) return std::nullopt;
  unsigned v = 0;
  for (std::size_t i = pos; i < pos + 4; ++i) {
    const char c = text[i];
    v <<= 4;
    if (c >= '0' && c <= '9')
      v |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      v |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      v |= static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
  }
  return v;
}

bool isHigh(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code unit of a \uXXXX escape starting at `pos` (at the backslash).
std::optional<unsigned> escapeAt(std::string_view text, std::size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return std::nullopt;
  return hex4(text, pos + 2);
}

}  // namespace

bool jsonDepthWithin(std::string_view text, std::size_t maxDepth) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;  // the escaped character cannot end the string
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

std::size_t repairLoneSurrogateEscapes(std::string& text) {
  std::size_t replaced = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!inString) {
      inString = c == '"';
      continue;
    }
    if (c == '"') {
      inString = false;
      continue;
    }
    if (c != '\\') continue;
    const auto unit = escapeAt(text, i);
    if (!unit) {
      ++i;  // a two-character escape such as \" or \\ .
      continue;
    }
    if (isHigh(*unit)) {
      const auto next = escapeAt(text, i + 6);
      if (next && isLow(*next)) {
        i += 11;  // a whole pair
        continue;
      }
    }
    if (isHigh(*unit) || isLow(*unit)) {
      text.replace(i + 2, 4, "fffd");
      ++replaced;
    }
    i += 5;
  }
  return replaced;
}

}  // namespace corvane
