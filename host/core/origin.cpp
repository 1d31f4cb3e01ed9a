#include "core/origin.hpp"

namespace corvane {

bool isLocalOrigin(std::string_view url) {
  std::string_view rest;
  if (url.starts_with("http://")) {
    rest = url.substr(7);
  } else if (url.starts_with("https://")) {
    rest = url.substr(8);
  } else {
    return false;
  }
  const auto end = rest.find_first_of("/?#");
  std::string_view host = rest.substr(0, end);
  // A user part ("http://localhost:80@evil.example") names no host.
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
  host = host.substr(0, host.find(':'));
  return host == "localhost" || host == "127.0.0.1" || host == kAppHost;
}

std::string_view originOf(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return {};
  const auto end = url.find_first_of("/?#", sep + 3);
  return url.substr(0, end);
}

}  // namespace corvane
