#pragma once
// Synthetic keystrokes through the XTEST extension. Shortcuts go over a
// connection of its own kept between calls (UI thread). Text is typed by the
// keys of the current layout (the key and, where needed, Shift that give
// each character in the active group); a character the layout lacks is put
// on a spare key (one with no symbols) for the time it takes to type it,
// and the key is emptied again afterwards.
#include <memory>
#include <string>

#include "platform/key_injector.hpp"

struct _XDisplay;

namespace corvane {

class X11KeyInjector : public KeyInjector {
 public:
  explicit X11KeyInjector(std::string display) : display_(std::move(display)) {}
  Status send(const std::vector<KeyStroke>& strokes) override;
  Status typeText(const std::string& utf8) override;
  bool terminalsUseShiftedShortcuts() const override { return true; }

 private:
  // Opened on the first send, again after a failure.
  _XDisplay* connection();

  std::string display_;
  std::shared_ptr<_XDisplay> connection_;
};

}  // namespace corvane
