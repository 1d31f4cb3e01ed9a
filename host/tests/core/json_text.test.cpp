#include "core/json_text.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace corvane;

TEST(JsonDepth, Table) {
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  struct Case {
    std::string text;
    std::size_t max;
    bool within;
  } cases[] = {
      {"{}", 1, true},
      {"[[1]]", 1, false},
      {R"({"a":[{"b":[]}]})", 4, true},
      {R"({"a":[{"b":[]}]})", 3, false},
      // Brackets inside strings, escaped quotes included, are text.
      {R"(["[[[[", "\"[[[["])", 1, true},
      {R"(["\\", [[]]])", 2, false},
      {deep, kMaxJsonDepth, false},
      {std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']'), kMaxJsonDepth, true},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonDepthWithin(c.text, c.max), c.within) << c.text.substr(0, 40);
}

TEST(LoneSurrogates, RepairedSoTheTextParses) {
  struct Case {
    std::string in;
    std::string out;
    std::size_t replaced;
  } cases[] = {
      {R"(["a\ud83d\ude00b"])", R"(["a\ud83d\ude00b"])", 0},  // a pair stays
      {R"(["a\ud83db"])", R"(["a\ufffdb"])", 1},              // high alone
      {R"(["\ude00"])", R"(["\ufffd"])", 1},                  // low alone
      {R"(["\uD83D\uD83D\uDE00"])", R"(["\ufffd\uD83D\uDE00"])", 1},
      {R"({"\udc00":"\ud800"})", R"({"\ufffd":"\ufffd"})", 2},  // keys too
      {R"(["\\ud800"])", R"(["\\ud800"])", 0},                  // an escaped backslash, then text
      {R"(["x\ud800)", R"(["x\ufffd)", 1},                      // truncated text stays truncated
  };
  for (auto& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(repairLoneSurrogateEscapes(text), c.replaced) << c.in;
    EXPECT_EQ(text, c.out) << c.in;
  }
  std::string lone = R"({"text":"ok \ud800 end"})";
  ASSERT_TRUE(nlohmann::json::parse(lone, nullptr, false).is_discarded());
  repairLoneSurrogateEscapes(lone);
  EXPECT_EQ(nlohmann::json::parse(lone)["text"], "ok \xEF\xBF\xBD end");
}
