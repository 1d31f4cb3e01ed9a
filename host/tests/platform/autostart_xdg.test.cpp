// The start-at-login entry as a desktop session sees it: written under
// $XDG_CONFIG_HOME/autostart, its Exec line run by a real launcher (gio)
// starting exactly the program, gone when turned off, and isEnabled()
// following the file whoever changed it.
#include "platform/x11/autostart.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace corvane {
namespace {
namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-autostart-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    root_ = tmpl;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old) oldConfig_ = old;
    hadConfig_ = old != nullptr;
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  void TearDown() override {
    if (hadConfig_)
      setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // A stand-in program that records that it ran and with how many arguments.
  fs::path program(const std::string& folder) {
    const fs::path dir = root_ / folder;
    fs::create_directories(dir);
    const fs::path p = dir / "corvane";
    std::ofstream(p) << "#!/bin/sh\necho \"ran $#\" > \"" << (root_ / "ran").string() << "\"\n";
    chmod(p.c_str(), 0755);
    return p;
  }

  fs::path root_;
  std::string oldConfig_;
  bool hadConfig_ = false;
};

TEST_F(AutostartTest, EntryRunsTheProgramAndFollowsTheFile) {
  // Folder names a launcher must not split or expand.
  for (const std::string folder : {"plain", "My Apps", "\"quoted\" $HOME `x` back\\slash"}) {
    SCOPED_TRACE(folder);
    const fs::path exe = program(folder);
    XdgAutostart autostart(exe.string());
    const fs::path entry = root_ / "config" / "autostart" / "com.corvane.desktop.desktop";
    EXPECT_EQ(XdgAutostart::entryPath(), entry.string());
    ASSERT_TRUE(autostart.isEnabled());
    EXPECT_FALSE(autostart.isEnabled().value());

    ASSERT_TRUE(autostart.enable());
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_TRUE(autostart.isEnabled().value());
    const std::string text = readFile(entry);
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;

    fs::remove(root_ / "ran");
    const std::string launch = "gio launch '" + entry.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(launch.c_str()), 0) << text;
    // The launcher starts the program in the background: poll for its record.
    for (int i = 0; i < 200 && readFile(root_ / "ran") != "ran 0\n"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(readFile(root_ / "ran"), "ran 0\n") << "the launcher ran the program, without arguments";

    ASSERT_TRUE(autostart.disable());
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(autostart.isEnabled().value());
    EXPECT_TRUE(autostart.disable()) << "turning off twice is fine";
  }
}

TEST_F(AutostartTest, IsEnabledTellsWhatIsOnDiskNotWhatWasAsked) {
  XdgAutostart autostart(program("p").string());
  ASSERT_TRUE(autostart.enable());
  fs::remove(XdgAutostart::entryPath());
  EXPECT_FALSE(autostart.isEnabled().value()) << "removed by the user";
  ASSERT_TRUE(autostart.enable());
  EXPECT_TRUE(autostart.isEnabled().value());
}

TEST_F(AutostartTest, AnUnwritableFolderIsAnError) {
  fs::create_directories(root_ / "config");
  std::ofstream(root_ / "config" / "autostart") << "a file where the folder belongs";
  XdgAutostart autostart(program("p").string());
  EXPECT_FALSE(autostart.enable());
  EXPECT_FALSE(autostart.isEnabled().value());
}

}  // namespace
}  // namespace corvane
