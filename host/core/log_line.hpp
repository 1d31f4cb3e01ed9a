#pragma once
// One line on standard error, written in one go. The web engine's threads
// write there too, and a line sent in pieces (each `<<` of std::cerr is a
// write of its own) can be split by one of theirs; users and tests read
// these lines whole. Any thread.
#include <cstdio>
#include <string>
#include <string_view>

namespace corvane {

inline void logLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace corvane
