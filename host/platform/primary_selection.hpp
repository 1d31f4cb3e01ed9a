#pragma once
// Who holds the PRIMARY selection (the text last selected with the mouse,
// on X11). Terminals of the xterm family copy nothing on a shortcut, but
// their selection is PRIMARY: Transform may take it when the application in
// front owns it, and only then (a selection left in another window is not
// what the user means to rewrite). Desktops without a PRIMARY the program
// can ask about leave this capability out of the Platform.

namespace corvane {

class PrimarySelection {
 public:
  virtual ~PrimarySelection() = default;
  // UI thread. Whether the selection's owner window belongs to the client of
  // the window with the keyboard focus (else the EWMH active window); false
  // when there is no owner, no such window, or it cannot be told.
  virtual bool ownedByFrontWindow() = 0;
};

}  // namespace corvane
