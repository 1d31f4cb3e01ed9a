#pragma once
// Synthetic keystrokes through the XTEST extension, over a connection of
// its own kept between calls (UI thread).
#include <memory>
#include <string>

#include "platform/key_injector.hpp"

struct _XDisplay;

namespace corvane {

class X11KeyInjector : public KeyInjector {
 public:
  explicit X11KeyInjector(std::string display) : display_(std::move(display)) {}
  Status send(const std::vector<KeyStroke>& strokes) override;
  bool terminalsUseShiftedShortcuts() const override { return true; }

 private:
  // Opened on the first send, again after a failure.
  _XDisplay* connection();

  std::string display_;
  std::shared_ptr<_XDisplay> connection_;
};

}  // namespace corvane
