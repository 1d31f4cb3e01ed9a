#pragma once
// Clipboard reads on Windows: the text is handed over as rendered data, and
// the system does not tell its owner when another application reads it.
#include "platform/clipboard_reads.hpp"

namespace corvane {

class Win32ClipboardReads : public ClipboardReads {
 public:
  int reads() const override { return -1; }
  void reset() override {}
  void takePasteTarget() override {}
};

}  // namespace corvane
