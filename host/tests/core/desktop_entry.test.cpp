#include "core/desktop_entry.hpp"

#include <gtest/gtest.h>

using corvane::desktopExecValue;

// Each value read back by the desktop entry rules (string escapes, then the
// quoting rules of Exec) gives the path again.
TEST(DesktopExec, QuotesAndEscapesEveryPath) {
  struct Case {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/usr/bin/corvane", R"("/usr/bin/corvane")"},
      {"/opt/My Apps/corvane", R"("/opt/My Apps/corvane")"},
      {"/opt/100%/corvane", R"("/opt/100%%/corvane")"},
      {R"(/opt/a"b/corvane)", R"("/opt/a\\"b/corvane")"},
      {R"(/opt/back\slash/corvane)", R"("/opt/back\\\\slash/corvane")"},
      {"/opt/$HOME/`x`/corvane", R"("/opt/\\$HOME/\\`x\\`/corvane")"},
      {"/opt/tab\there", R"("/opt/tab\there")"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopExecValue(c.path), c.exec) << c.path;
}
