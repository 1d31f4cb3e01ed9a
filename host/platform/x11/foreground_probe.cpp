#include "platform/x11/foreground_probe.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <glib.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <vector>

#include "core/utf16.hpp"
#include "platform/x11/display.hpp"

namespace corvane {

namespace {

constexpr std::size_t kMaxTitleUnits = 255;

// The raw bytes of a window property of the given type and format, or
// nullopt when the window lacks it (or is gone).
std::optional<std::vector<unsigned char>> readProperty(Display* d, Window w, Atom property, Atom type,
                                                       int format) {
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 1 << 20, False, type, &actualType, &actualFormat, &items, &after,
                         &data) != Success)
    return std::nullopt;
  std::optional<std::vector<unsigned char>> out;
  if (data && actualType == type && actualFormat == format) {
    // Format-32 items are longs in Xlib's client-side representation.
    const std::size_t bytes = format == 32 ? items * sizeof(long) : items * (format / 8);
    out.emplace(data, data + bytes);
  }
  if (data) XFree(data);
  return out;
}

std::optional<unsigned long> readCardinal(Display* d, Window w, Atom property, Atom type) {
  auto bytes = readProperty(d, w, property, type, 32);
  if (!bytes || bytes->size() < sizeof(long)) return std::nullopt;
  unsigned long value = 0;
  std::memcpy(&value, bytes->data(), sizeof value);
  return value;
}

std::string readTitle(Display* d, Window w) {
  const Atom netWmName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  if (auto bytes = readProperty(d, w, netWmName, utf8, 8)) return std::string(bytes->begin(), bytes->end());
  // WM_NAME may be Latin-1 (STRING) or COMPOUND_TEXT: let Xlib convert.
  XTextProperty text{};
  std::string title;
  if (XGetWMName(d, w, &text) && text.value) {
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(d, &text, &list, &count) >= Success && list) {
      if (count > 0 && list[0]) title = list[0];
      XFreeStringList(list);
    }
    XFree(text.value);
  }
  return title;
}

// Whether the window's client claims to run on another machine, in which
// case its pid names no local process.
bool isRemoteClient(Display* d, Window w) {
  XTextProperty machine{};
  if (!XGetWMClientMachine(d, w, &machine) || !machine.value) return false;
  std::string name(reinterpret_cast<char*>(machine.value), machine.nitems);
  XFree(machine.value);
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) != 0) return false;
  return !name.empty() && name != host;
}

// The window to report: the EWMH active window, else the focus window.
Window frontWindow(Display* d) {
  const Window root = DefaultRootWindow(d);
  const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  if (auto w = readCardinal(d, root, active, XA_WINDOW); w && *w) return *w;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (focus == None || focus == PointerRoot || focus == root) return None;
  return focus;
}

}  // namespace

std::string executableNameOfPid(long pid) {
  if (pid <= 0) return "unknown";
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char buf[PATH_MAX];
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf)) return "unknown";
  std::string path(buf, static_cast<std::size_t>(n));
  // The kernel marks an image replaced on disk since the process started.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  const auto slash = path.find_last_of('/');
  const std::string base = sanitizeUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
  if (base.empty()) return "unknown";
  gchar* lower = g_utf8_strdown(base.c_str(), static_cast<gssize>(base.size()));
  std::string out = lower ? lower : base;
  g_free(lower);
  return out;
}

// UI thread. A connection per call: nothing is kept or cached between calls,
// and errors on windows that vanish meanwhile are trapped on this connection.
ActiveApp X11ForegroundProbe::probe() {
  ActiveApp app;
  DisplayHandle display = openDisplay(display_);
  if (!display) return app;
  Display* d = display.get();
  X11ErrorTrap trap(d);

  Window w = frontWindow(d);
  if (w == None) return app;
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  // A focus window may be a client's inner window: the hints sit on the
  // top-level window, so climb until one carries a pid.
  std::optional<unsigned long> pid;
  const Window front = w;
  for (int depth = 0; depth < 32 && w != None; ++depth) {
    pid = readCardinal(d, w, pidAtom, XA_CARDINAL);
    if (pid || trap.syncFailed()) break;
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (parent == root) break;
    w = parent;
  }
  if (trap.syncFailed()) return app;
  // Without a pid anywhere above it, the window in front keeps its own title
  // (the climb may have reached a window manager's untitled frame).
  if (!pid) w = front;

  app.title = truncateUtf16(readTitle(d, w), kMaxTitleUnits);
  XClassHint hint{};
  if (XGetClassHint(d, w, &hint)) {
    if (hint.res_class) app.windowClass = sanitizeUtf8(hint.res_class);
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  if (pid && !isRemoteClient(d, w)) app.exe = executableNameOfPid(static_cast<long>(*pid));
  if (trap.syncFailed()) return ActiveApp{};
  return app;
}

}  // namespace corvane
