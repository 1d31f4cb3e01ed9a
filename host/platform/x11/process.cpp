#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/process.hpp"

namespace corvane {

std::string userDataFolder(std::string_view identifier) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home && *home ? home : ".") / ".local" / "share";
  }
  return (base / std::string(identifier)).string();
}

std::string currentUserKey() { return std::to_string(::getuid()); }

namespace {

// The signal handler only writes one byte to the socket; the watcher thread
// reads it and calls back outside the handler's restrictions.
int gSignalSocket[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] auto written = ::write(gSignalSocket[0], &byte, 1);
}

}  // namespace

void onTerminationRequest(std::function<void()> onRequest) {
  if (gSignalSocket[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalSocket) != 0) return;
  // Detached: it blocks in read() until a signal comes, for as long as the
  // process runs.
  std::thread([callback = std::move(onRequest)] {
    char byte;
    while (::read(gSignalSocket[1], &byte, 1) > 0) callback();
  }).detach();
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace corvane
