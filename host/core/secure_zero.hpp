#pragma once
// Overwrites memory that held a secret, in a way the compiler may not drop as
// a dead store. Used on the host's own copies once a vault command answered.
#include <cstddef>
#include <string>

namespace corvane {

inline void secureZero(void* data, std::size_t size) {
  auto* p = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

inline void secureZero(std::string& s) {
  secureZero(s.data(), s.size());
  s.clear();
}

}  // namespace corvane
