#include "platform/x11/autostart.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/desktop_entry.hpp"

namespace corvane {
namespace fs = std::filesystem;

std::string XdgAutostart::entryPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  if (config && *config) {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home ? home : ".") / ".config";
  }
  return (base / "autostart" / "com.corvane.desktop.desktop").string();
}

Result<bool> XdgAutostart::isEnabled() {
  std::error_code ec;
  return fs::exists(entryPath(), ec);
}

Status XdgAutostart::enable() {
  const fs::path path = entryPath();
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return Error{"cannot create " + path.parent_path().string() + ": " + ec.message()};
  const std::string quoted = desktopExecValue(executable_);
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << "[Desktop Entry]\nType=Application\nName=Corvane\nComment=Voice assistant\n"
        << "Exec=" << quoted << "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    out.flush();
    if (!out) return Error{"cannot write " + tmp.string()};
  }
  fs::rename(tmp, path, ec);
  if (ec) return Error{"cannot write " + path.string() + ": " + ec.message()};
  return okStatus();
}

Status XdgAutostart::disable() {
  std::error_code ec;
  fs::remove(entryPath(), ec);
  if (ec) return Error{"cannot remove " + entryPath() + ": " + ec.message()};
  return okStatus();
}

}  // namespace corvane
