#pragma once
// The program's own command-line options, read before anything else starts:
// `--version` and `--help` answer on standard output and end the process, a
// mistake ends it with a usage line on standard error. None of this needs a
// display, and it runs before the single-instance check, so asking a second
// copy for its version never reaches (or reveals) the running one.
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct CommandLineOutcome {
  bool run = true;   // false: print and exit with `exitCode`
  int exitCode = 0;  // 0 for --version/--help, 2 for a usage error
  std::string out;   // for standard output
  std::string err;   // for standard error
};

// `args` are argv[1..]. Besides our options, the toolkit's own options
// (`-platform xcb`, `-display :1`, `-style …`, and everything after
// `--webEngineArgs`) pass through untouched so the toolkit still sees them.
[[nodiscard]] CommandLineOutcome readCommandLine(const std::vector<std::string>& args,
                                                 std::string_view version);

}  // namespace corvane
