#include "core/origin.hpp"

#include <gtest/gtest.h>

using corvane::isLocalOrigin;

TEST(IsLocalOrigin, Table) {
  struct Case {
    const char* url;
    bool local;
  } cases[] = {
      {"http://localhost", true},
      {"http://localhost:5173/index.html?x=1#y", true},
      {"https://localhost:1/", true},
      {"http://127.0.0.1:8080/a", true},
      {"https://127.0.0.1", true},
      {"http://corvane.localhost/index.html", true},
      {"http://localhostx/", false},
      {"http://LOCALHOST/", false},
      {"ftp://localhost/", false},
      {"corvane://corvane.localhost/index.html", false},
      {"http://127.0.0.2/", false},
      {"http://localhost.evil.com/", false},
      {"http://evil.com/?localhost", false},
      {"http://evil.com#localhost", false},
      {"HTTP://localhost/", false},
      {"http://localhost:80@evil.example", false},
      {"http://localhost@evil.example/", false},
      {"http://user:pw@localhost:5173/", true},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLocalOrigin(c.url), c.local) << c.url;
}

TEST(OriginOf, CutsPathQueryAndFragment) {
  EXPECT_EQ(corvane::originOf("corvane://corvane.localhost/index.html"), "corvane://corvane.localhost");
  EXPECT_EQ(corvane::originOf("http://127.0.0.1:5173?x"), "http://127.0.0.1:5173");
  EXPECT_EQ(corvane::originOf("about:blank"), "");
}
