#pragma once
// Per-user and per-process facts that differ between systems: where the
// user's data lives, which user runs the program (for names that several
// users' instances must not share), and the system's request to end it.
#include <functional>
#include <string>
#include <string_view>

namespace corvane {

// The program's data folder for the current user, not created:
// $XDG_DATA_HOME/<identifier> (default ~/.local/share/<identifier>) on
// Linux, %APPDATA%\<identifier> (the roaming application data folder) on
// Windows. UTF-8.
std::string userDataFolder(std::string_view identifier);

// A short text that differs between the users of one machine: the numeric
// user id on Linux, the account's security identifier on Windows.
std::string currentUserKey();

// Calls `onRequest` for every request to end the program: SIGINT and SIGTERM
// on Linux; Ctrl+C, Ctrl+Break and closing the console on Windows. It runs on
// a thread of its own, never inside a signal handler, and should only hand
// the request on to the UI thread. Install once, on the UI thread.
void onTerminationRequest(std::function<void()> onRequest);

}  // namespace corvane
