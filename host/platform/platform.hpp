#pragma once
// The one factory for OS capabilities. The composition root asks for a
// Platform once and passes its parts to whoever needs them.
#include <memory>
#include <string>
#include <vector>

#include "platform/autostart.hpp"
#include "platform/clipboard_reads.hpp"
#include "platform/clipboard_text.hpp"
#include "platform/credential_store.hpp"
#include "platform/foreground_probe.hpp"
#include "platform/key_hook.hpp"
#include "platform/key_injector.hpp"
#include "platform/media_players.hpp"
#include "platform/motion_preference.hpp"
#include "platform/primary_selection.hpp"
#include "platform/window_stacking.hpp"

namespace corvane {

// Which backends are in force on this desktop and what they cannot do here,
// in the user's words (Settings shows it).
struct DesktopSupport {
  std::string session = "x11";  // "x11" or "wayland"
  std::string desktop;          // "sway", "hyprland", "kde", "gnome"; "" when not known
  std::string keys;             // how the hotkeys are seen
  std::string keystrokes;       // how copy and paste are sent
  std::string clipboard;        // how the clipboard is reached
  std::string foreground;       // how the application in front is told
  std::vector<std::string> limits;
};

struct Platform {
  std::unique_ptr<KeyHook> keyHook;
  std::unique_ptr<KeyInjector> keyInjector;
  std::unique_ptr<ForegroundProbe> foreground;
  std::unique_ptr<CredentialStore> credentials;
  std::unique_ptr<WindowStacking> stacking;
  std::unique_ptr<Autostart> autostart;
  std::unique_ptr<ClipboardReads> clipboardReads;
  // Null where the toolkit's own clipboard serves.
  std::unique_ptr<ClipboardText> clipboardText;
  // Null where there is no PRIMARY selection to ask about.
  std::unique_ptr<PrimarySelection> primarySelection;
  std::unique_ptr<MediaPlayers> mediaPlayers;
  DesktopSupport support;
};

struct PlatformOptions {
  // Display name for the X11 backends ("" = $DISPLAY).
  std::string display;
  // Path of the program, written into the autostart entry.
  std::string executablePath;
};

Platform makePlatform(const PlatformOptions& options);

// Calls `end` (which must not return) on whichever thread first finds the
// window system's connection gone (a logout), before the libraries end the
// process from that thread in the middle of the others' work.
void setDisplayLossHandler(void (*end)());

}  // namespace corvane
