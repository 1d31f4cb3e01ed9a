#pragma once
// Values of freedesktop desktop entries (the start-at-login entry).
#include <string>
#include <string_view>

namespace corvane {

// The Exec value that runs `program` with no arguments: the path in double
// quotes with ", `, $ and \ escaped and % doubled (field codes), then the
// string escapes of the value itself (\\, \n, \t, \r). Any path, spaces and
// quotes included, runs exactly that file.
std::string desktopExecValue(std::string_view program);

}  // namespace corvane
