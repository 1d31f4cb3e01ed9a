// Per-user folders and names, as the program running as a Windows user sees
// them.
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <windows.h>

namespace corvane {
namespace {

TEST(Win32Process, TheDataFolderIsInTheRoamingApplicationData) {
  const std::string folder = userDataFolder("com.corvane.desktop");
  EXPECT_NE(folder.find(":\\"), std::string::npos) << folder;
  EXPECT_TRUE(folder.ends_with("\\AppData\\Roaming\\com.corvane.desktop")) << folder;
}

TEST(Win32Process, TheUserKeyIsTheAccountsSecurityIdentifier) {
  const std::string key = currentUserKey();
  EXPECT_TRUE(key.starts_with("S-1-5-")) << key;
  EXPECT_EQ(currentUserKey(), key);
}

// Ctrl+C as a termination request is not tested here: Wine 8 refuses
// GenerateConsoleCtrlEvent (error 12) for a program whose output goes to a
// pipe, even after AllocConsole, so the test could only pass on Windows.

}  // namespace
}  // namespace corvane
