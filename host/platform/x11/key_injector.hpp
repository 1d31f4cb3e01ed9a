#pragma once
// Synthetic keystrokes through the XTEST extension.
#include <string>

#include "platform/key_injector.hpp"

namespace corvane {

class X11KeyInjector : public KeyInjector {
 public:
  explicit X11KeyInjector(std::string display) : display_(std::move(display)) {}
  Status send(const std::vector<KeyStroke>& strokes) override;
  bool terminalsUseShiftedShortcuts() const override { return true; }

 private:
  std::string display_;
};

}  // namespace corvane
