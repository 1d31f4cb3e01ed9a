#pragma once
// A read counter the test drives: `count` is what reads() answers; resets
// and paste targets taken are counted.
#include "platform/clipboard_reads.hpp"

namespace corvane {

class FakeClipboardReads : public ClipboardReads {
 public:
  int reads() const override { return count; }
  void reset() override {
    count = 0;
    ++resets;
  }
  void takePasteTarget() override { ++targetsTaken; }
  int count = 0;
  int resets = 0;
  int targetsTaken = 0;
};

}  // namespace corvane
