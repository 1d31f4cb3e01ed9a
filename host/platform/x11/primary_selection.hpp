#pragma once
// The PRIMARY selection's owner on X11, asked on the toolkit's own X
// connection: the owner window and the window in front are compared by
// client (the high bits of a window id, as in clipboard_reads.hpp), so a
// terminal's selection owned by its inner text window still counts as the
// terminal's. Needs the running QGuiApplication on the xcb platform.
#include <cstdint>

#include "platform/primary_selection.hpp"

struct xcb_connection_t;

namespace corvane {

class XcbPrimarySelection : public PrimarySelection {
 public:
  // UI thread, once the application object exists.
  XcbPrimarySelection();
  bool ownedByFrontWindow() override;

 private:
  xcb_connection_t* connection_ = nullptr;
  uint32_t resourceMask_ = 0, root_ = 0, activeWindow_ = 0;
};

}  // namespace corvane
