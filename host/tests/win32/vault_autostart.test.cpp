// The Credential Manager and the Run key of the running user (under Wine:
// of the test's own throw-away prefix).
#include <gtest/gtest.h>
#include <windows.h>
// wincred.h needs the types windows.h declares.
#include <wincred.h>

#include "platform/win32/autostart.hpp"
#include "platform/win32/credential_store.hpp"
#include "platform/win32/text.hpp"

namespace corvane {
namespace {

class WincredStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(store_.remove(kAccount).ok()); }
  void TearDown() override { (void)store_.remove(kAccount); }
  static constexpr const char* kAccount = "groq_api_key";
  WincredCredentialStore store_;
};

TEST_F(WincredStoreTest, StoresAGenericCredentialAndReadsItBack) {
  const std::string secret = "gsk-\xc3\xa9t\xc3\xa9-\xe2\x82\xac-\xf0\x9f\x94\x91";  // gsk-été-€-🔑
  ASSERT_TRUE(store_.set(kAccount, "first").ok());
  ASSERT_TRUE(store_.set(kAccount, secret).ok());
  auto got = store_.get(kAccount);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got.value(), secret);

  // The entry itself, as other Windows tools see it.
  PCREDENTIALW cred = nullptr;
  ASSERT_TRUE(CredReadW(L"groq_api_key.Corvane", CRED_TYPE_GENERIC, 0, &cred));
  EXPECT_EQ(cred->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(std::wstring(cred->UserName), L"groq_api_key");
  EXPECT_EQ(cred->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
  const std::wstring wide = toWide(secret);  // 14 units: the key is a pair
  ASSERT_EQ(cred->CredentialBlobSize, wide.size() * 2);
  EXPECT_EQ(std::wstring(reinterpret_cast<wchar_t*>(cred->CredentialBlob), wide.size()), wide);
  CredFree(cred);
}

TEST_F(WincredStoreTest, AMissingEntryIsNullAndDeletingItSucceeds) {
  auto got = store_.get("openrouter_api_key");
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_FALSE(got.value().has_value());

  ASSERT_TRUE(store_.set(kAccount, "k").ok());
  EXPECT_TRUE(store_.remove(kAccount).ok());
  EXPECT_TRUE(store_.remove(kAccount).ok());
  got = store_.get(kAccount);
  ASSERT_TRUE(got.ok());
  EXPECT_FALSE(got.value().has_value());
}

TEST_F(WincredStoreTest, ASecretOverTheLimitIsRefusedBeforeAnythingIsWritten) {
  ASSERT_TRUE(store_.set(kAccount, std::string(1280, 'x')).ok());  // exactly 2560 bytes
  Status s = store_.set(kAccount, std::string(1281, 'y'));
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find("2560 bytes"), std::string::npos) << s.error();
  // 640 pairs are 1280 units; one more character is over.
  std::string pairs;
  for (int i = 0; i < 641; ++i) pairs += "\xf0\x9f\x94\x91";
  EXPECT_FALSE(store_.set(kAccount, pairs).ok());
  EXPECT_EQ(store_.get(kAccount).value(), std::string(1280, 'x'));
}

TEST(Win32Text, UnpairedSurrogatesAreReplacedOrRefused) {
  const std::wstring broken = std::wstring(L"a") + wchar_t(0xD83D) + L"b" + wchar_t(0xDC00);
  EXPECT_EQ(fromWide(broken),
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd");
  EXPECT_FALSE(fromWideStrict(broken).has_value());
  EXPECT_EQ(fromWide(toWide("\xf0\x9f\x94\x91 \xc3\xa9")), "\xf0\x9f\x94\x91 \xc3\xa9");
}

TEST(RunKeyAutostart, TheRunValueAppearsAndDisappears) {
  RunKeyAutostart autostart("C:\\Program Files\\Corvane\\Corvane.exe");
  ASSERT_TRUE(autostart.disable().ok());
  ASSERT_FALSE(autostart.isEnabled().value());

  ASSERT_TRUE(autostart.enable().ok());
  EXPECT_TRUE(autostart.isEnabled().value());
  wchar_t value[512] = {};
  DWORD size = sizeof(value);
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Corvane",
                         RRF_RT_REG_SZ, nullptr, value, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(value), L"\"C:\\Program Files\\Corvane\\Corvane.exe\"");

  ASSERT_TRUE(autostart.disable().ok());
  EXPECT_FALSE(autostart.isEnabled().value());
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Corvane",
                         RRF_RT_REG_SZ, nullptr, nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(autostart.disable().ok());
}

}  // namespace
}  // namespace corvane
