#pragma once
#include <string_view>

namespace corvane {

// Host name under which the packaged pages are served (scheme "corvane").
inline constexpr std::string_view kAppHost = "corvane.localhost";
inline constexpr std::string_view kAppScheme = "corvane";
inline constexpr std::string_view kAppOrigin = "corvane://corvane.localhost";

// True when the URL denotes one of the host's own pages over http(s):
// localhost on any port, 127.0.0.1, or the packaged pages' host name.
// Case-sensitive by design.
bool isLocalOrigin(std::string_view url);

// The origin ("scheme://host[:port]") of a URL, or "" when it has none.
std::string_view originOf(std::string_view url);

}  // namespace corvane
