#include "platform/wayland/foreground_probe.hpp"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "core/utf16.hpp"
#include "platform/x11/foreground_probe.hpp"

namespace corvane {
namespace {

constexpr std::size_t kMaxTitleUnits = 255;
constexpr std::size_t kMaxReply = 64u << 20;  // a desktop with very many windows
constexpr int kTimeoutMs = 500;

class Socket {
 public:
  explicit Socket(const std::string& path) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) return;
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    const timeval timeout{0, kTimeoutMs * 1000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool ok() const { return fd_ >= 0; }
  bool sendAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  // Exactly `size` bytes, or everything up to the end when `size` is 0.
  std::optional<std::string> receive(std::size_t size) {
    std::string out;
    char buffer[65536];
    while (size == 0 || out.size() < size) {
      const std::size_t want = size == 0 ? sizeof buffer : std::min(sizeof buffer, size - out.size());
      const ssize_t n = ::recv(fd_, buffer, want, 0);
      if (n < 0) return std::nullopt;
      if (n == 0) return size == 0 ? std::optional(out) : std::nullopt;
      out.append(buffer, static_cast<std::size_t>(n));
      if (out.size() > kMaxReply) return std::nullopt;
    }
    return out;
  }

 private:
  int fd_ = -1;
};

// sway's IPC: "i3-ipc", payload length and message type in native order.
std::optional<std::string> swayRequest(const std::string& socketPath, uint32_t type) {
  Socket socket(socketPath);
  if (!socket.ok()) return std::nullopt;
  std::string header = "i3-ipc";
  const uint32_t fields[2] = {0, type};
  header.append(reinterpret_cast<const char*>(fields), sizeof fields);
  if (!socket.sendAll(header)) return std::nullopt;
  const auto reply = socket.receive(14);
  if (!reply || reply->compare(0, 6, "i3-ipc") != 0) return std::nullopt;
  uint32_t length = 0;
  std::memcpy(&length, reply->data() + 6, sizeof length);
  if (length > kMaxReply) return std::nullopt;
  return socket.receive(length);
}

// Hyprland moved its sockets from /tmp/hypr to the runtime folder (0.40).
std::optional<std::string> hyprlandRequest(const std::string& instance, const std::string& request) {
  std::vector<std::string> paths;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    paths.push_back(std::string(runtime) + "/hypr/" + instance + "/.socket.sock");
  paths.push_back("/tmp/hypr/" + instance + "/.socket.sock");
  for (const auto& path : paths) {
    Socket socket(path);
    if (!socket.ok()) continue;
    if (!socket.sendAll(request)) return std::nullopt;
    return socket.receive(0);
  }
  return std::nullopt;
}

const nlohmann::json* findFocused(const nlohmann::json& node) {
  if (!node.is_object()) return nullptr;
  if (node.value("focused", false) && node.contains("pid")) return &node;
  for (const char* children : {"nodes", "floating_nodes"}) {
    const auto it = node.find(children);
    if (it == node.end() || !it->is_array()) continue;
    for (const auto& child : *it)
      if (const auto* found = findFocused(child)) return found;
  }
  return nullptr;
}

std::string stringAt(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

long pidAt(const nlohmann::json& object) {
  const auto it = object.find("pid");
  return it != object.end() && it->is_number_integer() ? it->get<long>() : 0;
}

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::optional<FocusedWindow> focusedInSwayTree(const std::string& json) {
  const auto tree = nlohmann::json::parse(json, nullptr, false);
  const auto* node = findFocused(tree);
  if (!node) return std::nullopt;
  FocusedWindow out{pidAt(*node), stringAt(*node, "app_id"), stringAt(*node, "name")};
  // An XWayland window has no app_id; its X11 class names it instead.
  if (out.appId.empty()) {
    const auto props = node->find("window_properties");
    if (props != node->end() && props->is_object()) out.appId = stringAt(*props, "class");
  }
  return out;
}

std::optional<FocusedWindow> activeHyprlandWindow(const std::string& json) {
  const auto window = nlohmann::json::parse(json, nullptr, false);
  if (!window.is_object() || !window.contains("pid")) return std::nullopt;
  return FocusedWindow{pidAt(window), stringAt(window, "class"), stringAt(window, "title")};
}

bool WaylandForegroundProbe::available() const {
  return !session_.swaySocket.empty() || !session_.hyprlandInstance.empty();
}

ActiveApp WaylandForegroundProbe::probe() {
  std::optional<FocusedWindow> window;
  if (!session_.swaySocket.empty()) {
    constexpr uint32_t kGetTree = 4;
    if (const auto tree = swayRequest(session_.swaySocket, kGetTree)) window = focusedInSwayTree(*tree);
  } else if (!session_.hyprlandInstance.empty()) {
    if (const auto active = hyprlandRequest(session_.hyprlandInstance, "j/activewindow"))
      window = activeHyprlandWindow(*active);
  }
  if (!window) return {};
  return activeAppOf(*window);
}

ActiveApp activeAppOf(const FocusedWindow& window) {
  ActiveApp app;
  if (window.pid > 0) app.exe = executableNameOfPid(window.pid);
  if (app.exe == "unknown" && !window.appId.empty()) app.exe = lower(window.appId);
  app.windowClass = window.appId;
  app.title = truncateUtf16(window.title, kMaxTitleUnits);
  return app;
}

}  // namespace corvane
