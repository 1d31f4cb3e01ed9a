#pragma once
// A PRIMARY owner the test decides.
#include "platform/primary_selection.hpp"

namespace corvane {

class FakePrimarySelection : public PrimarySelection {
 public:
  bool ownedByFrontWindow() override { return ownedByFront; }
  bool ownedByFront = false;
};

}  // namespace corvane
