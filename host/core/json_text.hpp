#pragma once
// Checks and repairs applied to JSON text before it is parsed: the store files
// and every bridge argument arrive as text. Both passes are linear and use no
// recursion, so hostile input cannot exhaust the stack before the parser (or
// the recursive copy and dump of the parsed value) ever sees it.
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// Deepest nesting of arrays and objects the host accepts. Real data nests a
// handful of levels; the recursive copy and dump of a parsed value stay far
// from the stack limit at this depth.
inline constexpr std::size_t kMaxJsonDepth = 512;

// False when arrays and objects nest deeper than `maxDepth` anywhere in the
// text (brackets inside strings do not count). Says nothing else about
// validity: the parser still decides that.
[[nodiscard]] bool jsonDepthWithin(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

// Rewrites every \uXXXX escape of a UTF-16 surrogate that is not part of a
// high-low pair to \ufffd, in place (the escape keeps its length). The web
// engine's JSON.stringify writes a lone surrogate that way and the parser
// refuses it, which would fail the whole call. Returns how many were replaced.
std::size_t repairLoneSurrogateEscapes(std::string& text);

}  // namespace corvane
