#include "core/download_name.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace corvane;

TEST(DownloadName, KeepsOnlyAPlainFileName) {
  const std::pair<std::string, std::string> cases[] = {
      {"corvane-dictionary-2026-06-15.json", "corvane-dictionary-2026-06-15.json"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\evil.exe", "evil.exe"},
      {"a:b*c?.json", "a_b_c_.json"},
      {"line\nbreak.txt", "line_break.txt"},
      {"trailing. . ", "trailing"},
      {"", "download"},
      {"..", "download"},
      {"dir/", "download"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safeDownloadName(in), out) << in;
}

TEST(DownloadName, NeverNamesAnExistingFile) {
  std::set<std::string> present{"words.json", "words (1).json", "README", ".env", "a.tar.gz"};
  auto exists = [&](const std::string& n) { return present.count(n) > 0; };
  EXPECT_EQ(uniqueDownloadName("fresh.json", exists), "fresh.json");
  EXPECT_EQ(uniqueDownloadName("words.json", exists), "words (2).json");
  EXPECT_EQ(uniqueDownloadName("README", exists), "README (1)");
  EXPECT_EQ(uniqueDownloadName(".env", exists), ".env (1)");
  EXPECT_EQ(uniqueDownloadName("a.tar.gz", exists), "a.tar (1).gz");
}
