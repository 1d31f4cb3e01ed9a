// UTF-16 measuring and cutting, credential limits, key tables and the
// clipboard shortcut key orders.
#include <gtest/gtest.h>

#include "core/credential_limits.hpp"
#include "core/injection.hpp"
#include "core/keysym_table.hpp"
#include "core/utf16.hpp"

namespace corvane {
namespace {

const std::string kEuro = "\xE2\x82\xAC";         // U+20AC, 1 unit
const std::string kGrin = "\xF0\x9F\x98\x80";     // U+1F600, 2 units
const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf16, LengthCountsSurrogatePairsAsTwo) {
  EXPECT_EQ(utf16Length(""), 0u);
  EXPECT_EQ(utf16Length("abc"), 3u);
  EXPECT_EQ(utf16Length("\xC3\xA9" + kEuro), 2u);
  EXPECT_EQ(utf16Length(kGrin + "a"), 3u);
  // Malformed bytes count one unit each: lone continuation, truncated lead,
  // overlong '/', encoded surrogate.
  EXPECT_EQ(utf16Length("\x80"), 1u);
  EXPECT_EQ(utf16Length("a\xE2\x82"), 3u);
  EXPECT_EQ(utf16Length("\xC0\xAF"), 2u);
  EXPECT_EQ(utf16Length("\xED\xA0\x80"), 3u);
}

TEST(Utf16, TruncateNeverSplitsAPair) {
  struct Case {
    std::string in;
    size_t max;
    std::string out;
  };
  const Case cases[] = {
      {"abcdef", 3, "abc"},
      {"ab", 5, "ab"},
      {"ab" + kGrin + "c", 3, "ab"},  // the pair would need units 3 and 4
      {"ab" + kGrin + "c", 4, "ab" + kGrin},
      {kEuro + kEuro, 1, kEuro},
      {"a\xFF"
       "b",
       3, "a" + kReplacement + "b"},  // malformed input comes out valid
      {"abc", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(truncateUtf16(c.in, c.max), c.out) << c.in;
}

TEST(Utf16, LongTitleCutAt255Units) {
  std::string title(254, 'x');
  title += kGrin;  // would end at unit 256
  EXPECT_EQ(truncateUtf16(title, 255), std::string(254, 'x'));
  EXPECT_EQ(truncateUtf16(std::string(300, 'y'), 255), std::string(255, 'y'));
}

TEST(CredentialLimits, TargetNameAndBoundaries) {
  EXPECT_EQ(credentialTargetName("groq_api_key"), "groq_api_key.Corvane");

  EXPECT_TRUE(checkCredentialLimits("groq_api_key", std::string(1280, 'k')));
  EXPECT_TRUE(checkCredentialLimits("a", kGrin + std::string(1278, 'k')));  // 1280 units

  const auto tooLong = checkCredentialLimits("a", std::string(1281, 'k'));
  ASSERT_FALSE(tooLong);
  EXPECT_NE(tooLong.error().find("secret"), std::string::npos);
  EXPECT_NE(tooLong.error().find("2560"), std::string::npos);
  // 1279 units of text plus a pair is 1281 units, though only 1280 characters.
  EXPECT_FALSE(checkCredentialLimits("a", kGrin + std::string(1279, 'k')));

  EXPECT_TRUE(checkCredentialLimits(std::string(513, 'u')));
  const auto user = checkCredentialLimits(std::string(514, 'u'));
  ASSERT_FALSE(user);
  EXPECT_NE(user.error().find("user name"), std::string::npos);
  EXPECT_NE(user.error().find("513"), std::string::npos);
}

TEST(CredentialLimits, NulCharacterIsRefusedNotCut) {
  using namespace std::string_literals;
  const auto secret = checkCredentialLimits("groq_api_key", "gsk-abc\0tail"s);
  ASSERT_FALSE(secret);
  EXPECT_EQ(secret.error(), "credential secret must not contain a NUL character");
  EXPECT_FALSE(checkCredentialLimits("groq\0other"s));
  EXPECT_FALSE(checkCredentialLimits("\0"s, "k"s));
}

TEST(KeysymTable, CoversThePageKeyTable) {
  struct Case {
    uint32_t keysym, vk;
  };
  const Case cases[] = {
      {'a', 65},     {'Z', 90},     {'0', 48},     {'9', 57},     {0xffbe, 112}, {0xffc5, 119}, {0xffd5, 135},
      {0x20, 32},    {0xff0d, 13},  {0xff09, 9},   {0xff1b, 27},  {0xff08, 8},   {0xffff, 46},  {0xff63, 45},
      {0xff50, 36},  {0xff57, 35},  {0xff55, 33},  {0xff56, 34},  {0xff51, 37},  {0xff52, 38},  {0xff53, 39},
      {0xff54, 40},  {'-', 189},    {'=', 187},    {'[', 219},    {']', 221},    {'\\', 220},   {';', 186},
      {'\'', 222},   {',', 188},    {'.', 190},    {'/', 191},    {'`', 192},    {0xffe3, 162}, {0xffe4, 163},
      {0xffe1, 160}, {0xffe2, 161}, {0xffe9, 164}, {0xffea, 165}, {0xffeb, 91},  {0xffec, 92},  {0xffb1, 97},
      {0x1234, 0},   {0xe9, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(virtualKeyFromKeysym(c.keysym), c.vk) << c.keysym;
}

TEST(KeysymTable, ReverseAndModifierKinds) {
  for (uint32_t code : {65u, 86u, 48u, 112u, 135u, 13u, 27u, 189u, 222u, 36u, 162u, 91u})
    EXPECT_EQ(virtualKeyFromKeysym(keysymFromVirtualKey(code)), code) << code;
  EXPECT_EQ(keysymFromVirtualKey(17), 0xffe3u);
  EXPECT_EQ(keysymFromVirtualKey(16), 0xffe1u);
  EXPECT_EQ(keysymFromVirtualKey(67), static_cast<uint32_t>('c'));
  EXPECT_EQ(keysymFromVirtualKey(13), 0xff0du);  // Return, not KP_Enter
  EXPECT_EQ(modifierOf(163), ModifierKind::Ctrl);
  EXPECT_EQ(modifierOf(160), ModifierKind::Shift);
  EXPECT_EQ(modifierOf(165), ModifierKind::Alt);
  EXPECT_EQ(modifierOf(92), ModifierKind::Win);
  EXPECT_FALSE(modifierOf(20));
}

TEST(Injection, ShortcutKeyOrders) {
  using S = std::vector<KeyStroke>;
  EXPECT_EQ(copyPressStrokes(), (S{{17, true}, {67, true}}));
  EXPECT_EQ(copyReleaseStrokes(), (S{{67, false}, {17, false}}));
  EXPECT_EQ(pasteStrokes(), (S{{17, true}, {86, true}, {86, false}, {17, false}}));
  EXPECT_EQ(pastePlainStrokes(),
            (S{{17, true}, {16, true}, {86, true}, {86, false}, {16, false}, {17, false}}));
  EXPECT_EQ(copyShiftedPressStrokes(), (S{{17, true}, {16, true}, {67, true}}));
  EXPECT_EQ(copyShiftedReleaseStrokes(), (S{{67, false}, {16, false}, {17, false}}));
  EXPECT_EQ(pasteShiftInsertStrokes(), (S{{16, true}, {45, true}, {45, false}, {16, false}}));
}

}  // namespace
}  // namespace corvane
