#pragma once
// The desktop's wish for reduced motion (animations turned off in the
// desktop's accessibility or appearance settings), read once at start so the
// web engine can be told before it starts. The X11 backend reads the
// Gtk/EnableAnimations value that the session's settings daemon publishes
// over XSETTINGS (GNOME's daemon, KDE's xsettingsd); on Windows the engine
// reads the system setting itself, so that backend expresses no wish.
#include <memory>
#include <string>

namespace corvane {

class MotionPreference {
 public:
  virtual ~MotionPreference() = default;
  // Any thread; blocks for a few round trips to the window system. False
  // when the desktop expresses no wish, publishes no settings, or no window
  // system answers: full motion is the engine's default, so nothing is lost
  // by saying nothing.
  virtual bool reducedMotion() = 0;
};

// `display` as in PlatformOptions ("" = $DISPLAY). Usable before the toolkit
// starts: it opens and closes its own connection.
std::unique_ptr<MotionPreference> makeMotionPreference(const std::string& display);

}  // namespace corvane
