// corvane-hotkey: `corvane --hotkey <feature> <press|release|toggle>` for
// the desktop's key bindings, without the program around it. A binding runs
// this on every press and release, so it must start in a few milliseconds:
// no toolkit, no web engine, only the single-instance channel's one line
// ("hotkey dictation press") on the running copy's socket and its answer.
// The socket is the one SingleInstance listens on: the user's runtime
// folder, "com.corvane.desktop-<uid>.sock". Without $XDG_RUNTIME_DIR the
// toolkit picks the folder, so the full program (beside this one) sends it.
// Exit codes as `corvane --hotkey`: 0 taken, 1 no running copy or no
// answer, 2 a usage error.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/command_line.hpp"

namespace {

constexpr const char* kIdentifier = "com.corvane.desktop";
constexpr int kAnswerTimeoutMs = 2000;

int fail(const char* problem) {
  std::fprintf(stderr, "corvane: %s\n", problem);
  return 1;
}

// The full program, for what this one does not know: it lives beside us.
int runFullProgram(char* self, const std::vector<std::string>& args) {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  path = ec ? std::filesystem::path(self).parent_path() / "corvane" : path.parent_path() / "corvane";
  std::vector<std::string> owned = {path.string()};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  return fail("cannot start corvane");
}

// Writes all of `line`, retrying on interruption; false on any other error.
bool writeAll(int fd, const std::string& line) {
  std::size_t done = 0;
  while (done < line.size()) {
    // MSG_NOSIGNAL: a copy that just ended is an error here, not SIGPIPE.
    const ssize_t n = ::send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Waits for the answer's line end (the running copy answers once it took the line).
bool answered(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
  char buffer[64];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (std::memchr(buffer, '\n', static_cast<std::size_t>(n))) return true;
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // `corvane-hotkey dictation press` and `corvane-hotkey --hotkey dictation press` alike.
  if (args.empty() || args.front().rfind("--", 0) != 0) args.insert(args.begin(), "--hotkey");
  const corvane::CommandLineOutcome command = corvane::readCommandLine(args, CORVANE_VERSION);
  if (!command.run || !command.hotkey) {
    std::fputs(command.out.c_str(), stdout);
    std::fputs(command.err.c_str(), stderr);
    return command.run ? 2 : command.exitCode;
  }

  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return runFullProgram(argv[0], args);
  const std::string path =
      std::string(runtime) + "/" + kIdentifier + "-" + std::to_string(::getuid()) + ".sock";

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return runFullProgram(argv[0], args);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail("cannot open a local socket");
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return fail("Corvane is not running (start it first; --hotkey only talks to a running copy)");
  }
  const bool ok = writeAll(fd, corvane::hotkeyMessage(*command.hotkey) + "\n") && answered(fd);
  ::close(fd);
  return ok ? 0 : fail("Corvane is running but did not answer");
}
