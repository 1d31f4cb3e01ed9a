#include "platform/x11/key_hook.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <vector>

#include "core/keysym_table.hpp"
#include "platform/x11/us_key_positions.hpp"
#include "platform/x11/display.hpp"

namespace corvane {

namespace {

struct RecordContext {
  Display* control = nullptr;
  XRecordContext id = 0;
  ~RecordContext() {
    if (id) {
      XRecordDisableContext(control, id);
      XRecordFreeContext(control, id);
      XSync(control, False);
    }
  }
};

// Masks of the logical modifiers in the current modifier mapping.
struct ModifierMasks {
  unsigned alt = Mod1Mask, win = Mod4Mask, numLock = Mod2Mask;
};

ModifierMasks readModifierMasks(Display* d) {
  ModifierMasks masks{0, 0, 0};
  XModifierKeymap* map = XGetModifierMapping(d);
  if (!map) return ModifierMasks{};
  for (int mod = 0; mod < 8; ++mod) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      const KeyCode kc = map->modifiermap[mod * map->max_keypermod + i];
      if (!kc) continue;
      const KeySym sym = XkbKeycodeToKeysym(d, kc, 0, 0);
      const unsigned mask = 1u << mod;
      if (mod >= Mod1MapIndex) {
        if (sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L) masks.alt |= mask;
        if (sym == XK_Super_L || sym == XK_Super_R) masks.win |= mask;
        if (sym == XK_Num_Lock) masks.numLock |= mask;
      }
    }
  }
  XFreeModifiermap(map);
  if (!masks.alt) masks.alt = Mod1Mask;
  if (!masks.win) masks.win = Mod4Mask;
  return masks;
}

}  // namespace

// Everything that lives while run() is installed. Only the hook thread
// touches it.
struct X11KeyHook::Session {
  KeyEventSink* sink = nullptr;
  Display* control = nullptr;
  std::array<uint32_t, 256> vkOf{};
  std::array<bool, 256> down{};
  std::vector<std::pair<KeyCode, unsigned>> grabs;

  // Keycode → virtual key from the unshifted keysym, or the shifted one when
  // the unshifted symbol has no code (digit rows of some layouts).
  void readKeyTable() {
    int minKc = 0, maxKc = 0;
    XDisplayKeycodes(control, &minKc, &maxKc);
    vkOf.fill(0);
    for (int kc = minKc; kc <= maxKc && kc < 256; ++kc) {
      uint32_t vk = virtualKeyFromKeysym(static_cast<uint32_t>(XkbKeycodeToKeysym(control, kc, 0, 0)));
      if (!vk) vk = virtualKeyFromKeysym(static_cast<uint32_t>(XkbKeycodeToKeysym(control, kc, 0, 1)));
      // Letters of a layout without Latin ones match by their US position.
      if (!vk) vk = usPositionVirtualKey(static_cast<unsigned>(kc));
      vkOf[kc] = vk;
    }
  }

  // Keys already down when the hook starts count for the modifier state.
  void seedKeyState() {
    char keys[32] = {};
    XQueryKeymap(control, keys);
    for (int kc = 0; kc < 256; ++kc) down[kc] = (keys[kc / 8] >> (kc % 8)) & 1;
  }

  Modifiers liveModifiers() const {
    Modifiers m;
    for (int kc = 8; kc < 256; ++kc) {
      if (!down[kc]) continue;
      const auto kind = modifierOf(vkOf[kc]);
      if (!kind) continue;
      switch (*kind) {
        case ModifierKind::Ctrl:
          m.ctrl = true;
          break;
        case ModifierKind::Alt:
          m.alt = true;
          break;
        case ModifierKind::Shift:
          m.shift = true;
          break;
        case ModifierKind::Win:
          m.win = true;
          break;
      }
    }
    return m;
  }

  // The state reported with an event is the state before it, as a
  // low-level hook sees it: a Control press is not itself "with Control".
  void onRecorded(uint8_t type, uint8_t keycode) {
    RawKeyEvent event;
    event.vk = vkOf[keycode];
    event.scanCode = keycode;
    event.down = type == KeyPress;
    event.live = liveModifiers();
    down[keycode] = event.down;
    sink->onKeyEvent(event);
  }

  static void recordCallback(XPointer closure, XRecordInterceptData* data) {
    auto* session = reinterpret_cast<Session*>(closure);
    if (data->category == XRecordFromServer && data->data_len > 0) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(data->data);
      const uint8_t type = bytes[0] & 0x7f;
      if (type == KeyPress || type == KeyRelease) session->onRecorded(type, bytes[1]);
    }
    XRecordFreeData(data);
  }

  void ungrabAll() {
    const Window root = DefaultRootWindow(control);
    for (const auto& [kc, mods] : grabs) XUngrabKey(control, kc, mods, root);
    grabs.clear();
  }

  // Each binding's exact modifiers, in each combination with Caps Lock and
  // Num Lock, on the key of its vk and on its scan code when that differs.
  void grab(const std::vector<HotkeyBinding>& bindings, X11ErrorTrap& trap) {
    ungrabAll();
    if (bindings.empty()) return;
    const ModifierMasks masks = readModifierMasks(control);
    for (const HotkeyBinding& b : bindings) grabOne(b, masks);
    if (trap.syncFailed())
      std::fprintf(stderr,
                   "Corvane: a hotkey is grabbed by another program; "
                   "it will also reach the application in front\n");
  }

  void grabOne(const HotkeyBinding& binding, const ModifierMasks& masks) {
    unsigned base = 0;
    if (binding.ctrl) base |= ControlMask;
    if (binding.shift) base |= ShiftMask;
    if (binding.alt) base |= masks.alt;
    if (binding.win) base |= masks.win;
    std::vector<KeyCode> keys;
    if (const uint32_t sym = keysymFromVirtualKey(binding.vk))
      if (const KeyCode kc = XKeysymToKeycode(control, sym)) keys.push_back(kc);
    if (keys.empty())
      if (const auto kc = static_cast<KeyCode>(usPositionKeycode(binding.vk))) keys.push_back(kc);
    if (binding.scanCode && *binding.scanCode >= 8 && *binding.scanCode < 256) {
      const auto kc = static_cast<KeyCode>(*binding.scanCode);
      if (keys.empty() || keys.front() != kc) keys.push_back(kc);
    }
    const unsigned extras[] = {0u, LockMask, masks.numLock, LockMask | masks.numLock};
    const Window root = DefaultRootWindow(control);
    for (KeyCode kc : keys) {
      for (unsigned extra : extras) {
        const unsigned mods = base | extra;
        bool seen = false;
        for (const auto& g : grabs) seen = seen || (g.first == kc && g.second == mods);
        if (seen) continue;
        XGrabKey(control, kc, mods, root, False, GrabModeAsync, GrabModeAsync);
        grabs.emplace_back(kc, mods);
      }
    }
  }
};

X11KeyHook::X11KeyHook(std::string display) : display_(std::move(display)) {
  if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe_[0] = wakePipe_[1] = -1;
}

X11KeyHook::~X11KeyHook() {
  for (int fd : wakePipe_)
    if (fd >= 0) close(fd);
}

void X11KeyHook::wake() {
  if (wakePipe_[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] auto n = write(wakePipe_[1], &byte, 1);
  }
}

void X11KeyHook::stop() {
  {
    std::lock_guard lock(mu_);
    stopRequested_ = true;
  }
  wake();
}

void X11KeyHook::setSwallowed(std::vector<HotkeyBinding> bindings) {
  {
    std::lock_guard lock(mu_);
    if (swallowed_ == bindings && !swallowChanged_) return;
    swallowed_ = std::move(bindings);
    swallowChanged_ = true;
  }
  wake();
}

void X11KeyHook::idleUntilStopped(const char* reason) {
  std::fprintf(stderr, "Corvane: global hotkeys are unavailable: %s\n", reason);
  for (;;) {
    {
      std::lock_guard lock(mu_);
      if (stopRequested_) return;
    }
    pollfd pfd{wakePipe_[0], POLLIN, 0};
    poll(&pfd, wakePipe_[0] >= 0 ? 1 : 0, wakePipe_[0] >= 0 ? -1 : 100);
    char buf[64];
    while (wakePipe_[0] >= 0 && read(wakePipe_[0], buf, sizeof buf) > 0) {
    }
  }
}

// Hook thread. Three descriptors drive the loop: the data connection
// (recorded events), the control connection (grabbed keys, to be discarded,
// and keyboard mapping changes) and the wake pipe (stop, grab changes).
void X11KeyHook::run(KeyEventSink& sink) {
  if (wakePipe_[0] < 0) return idleUntilStopped("no wake-up pipe");
  DisplayHandle control = openDisplay(display_);
  DisplayHandle data = openDisplay(display_);
  if (!control || !data) return idleUntilStopped("no X display");
  int major = 0, minor = 0;
  if (!XRecordQueryVersion(control.get(), &major, &minor))
    return idleUntilStopped("the X server has no RECORD extension");

  X11ErrorTrap trap(control.get());
  Session session;
  session.sink = &sink;
  session.control = control.get();
  session.readKeyTable();

  RecordContext context{control.get()};
  {
    XRecordRange* range = XRecordAllocRange();
    if (!range) return idleUntilStopped("cannot allocate a RECORD range");
    range->device_events.first = KeyPress;
    range->device_events.last = KeyRelease;
    XRecordClientSpec clients = XRecordAllClients;
    context.id = XRecordCreateContext(control.get(), 0, &clients, 1, &range, 1);
    XFree(range);
  }
  if (!context.id || trap.syncFailed()) return idleUntilStopped("cannot create a RECORD context");
  if (!XRecordEnableContextAsync(data.get(), context.id, Session::recordCallback,
                                 reinterpret_cast<XPointer>(&session)))
    return idleUntilStopped("cannot enable the RECORD context");
  session.seedKeyState();

  struct GrabRelease {
    Session& s;
    ~GrabRelease() { s.ungrabAll(); }
  } grabRelease{session};

  for (;;) {
    std::optional<std::vector<HotkeyBinding>> regrab;
    {
      std::lock_guard lock(mu_);
      if (stopRequested_) break;
      if (swallowChanged_) {
        regrab = swallowed_;
        swallowChanged_ = false;
      }
    }
    if (regrab) session.grab(*regrab, trap);
    if (x11DisplayLost()) return idleUntilStopped("the X server went away");

    XRecordProcessReplies(data.get());
    while (XPending(control.get())) {
      XEvent ev;
      XNextEvent(control.get(), &ev);
      if (ev.type == KeyPress) {
        // A passive grab turns into a grab of the whole keyboard while the
        // key is down, which would also swallow the keystrokes the app sends
        // meanwhile (the Ctrl+C of a transform). Let go at once: the press
        // stays swallowed; only its release then reaches the focused window.
        XUngrabKeyboard(control.get(), ev.xkey.time);
        XFlush(control.get());
        continue;
      }
      if (ev.type == MappingNotify) {
        XRefreshKeyboardMapping(&ev.xmapping);
        session.readKeyTable();
        // The bound key may sit on another keycode, or a modifier elsewhere.
        std::lock_guard lock(mu_);
        swallowChanged_ = true;
      }
    }

    pollfd fds[3] = {{ConnectionNumber(data.get()), POLLIN, 0},
                     {ConnectionNumber(control.get()), POLLIN, 0},
                     {wakePipe_[0], POLLIN, 0}};
    if (XPending(data.get()) == 0 && XEventsQueued(control.get(), QueuedAlready) == 0) poll(fds, 3, -1);
    if (fds[2].revents & POLLIN) {
      char buf[64];
      while (read(wakePipe_[0], buf, sizeof buf) > 0) {
      }
    }
  }
}

}  // namespace corvane
