// The libsecret vault against a real Secret Service (a private gnome-keyring
// started by run-platform-tests.sh), and without one.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/x11/credential_store.hpp"

extern char** environ;

namespace corvane {
namespace {

// Output of a shell command (test fixtures only; arguments are literals).
std::string shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

size_t itemCount(const std::string& account) {
  const std::string listing = shell("secret-tool search --all service Corvane account " + account + " 2>&1");
  size_t n = 0;
  for (size_t pos = 0; (pos = listing.find("\nlabel = ", pos)) != std::string::npos; ++pos) ++n;
  if (listing.rfind("label = ", 0) == 0) ++n;
  return n;
}

class SecretStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // run-platform-tests.sh starts a private keyring and says so: there a
    // missing Secret Service is a failure, not a reason to skip.
    const bool required = std::getenv("CORVANE_SECRET_SERVICE_REQUIRED") != nullptr;
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
      if (required) FAIL() << "no D-Bus session bus";
      GTEST_SKIP() << "no D-Bus session bus";
    }
    auto probe = store.get("corvane_test_probe");
    if (!probe) {
      if (required) FAIL() << "no usable Secret Service: " << probe.error();
      GTEST_SKIP() << "no usable Secret Service: " << probe.error();
    }
    for (const char* account : {"corvane_test_a", "corvane_test_b", "corvane_test_c"})
      ASSERT_TRUE(store.remove(account));
  }
  LibsecretCredentialStore store;
};

TEST_F(SecretStoreTest, RoundTripOverwriteAndDelete) {
  const std::string secret = "gsk_cl\xC3\xA9-\xF0\x9F\x94\x91-\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87";
  ASSERT_TRUE(store.set("corvane_test_a", secret));
  auto got = store.get("corvane_test_a");
  ASSERT_TRUE(got);
  EXPECT_EQ(got.value(), secret);
  // Stored under the agreed naming: label = target name, the two attributes.
  const std::string listing = shell("secret-tool search --all service Corvane account corvane_test_a 2>&1");
  EXPECT_NE(listing.find("label = corvane_test_a.Corvane"), std::string::npos) << listing;

  ASSERT_TRUE(store.set("corvane_test_a", "second"));
  EXPECT_EQ(store.get("corvane_test_a").value(), "second");
  EXPECT_EQ(itemCount("corvane_test_a"), 1u);

  ASSERT_TRUE(store.remove("corvane_test_a"));
  EXPECT_EQ(store.get("corvane_test_a").value(), std::nullopt);
  EXPECT_TRUE(store.remove("corvane_test_a")) << "a missing entry is success";
  EXPECT_EQ(store.get("corvane_test_b").value(), std::nullopt);
}

TEST_F(SecretStoreTest, OversizedSecretIsRefusedAndNothingWritten) {
  auto refused = store.set("corvane_test_b", std::string(1281, 'k'));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("1280"), std::string::npos) << refused.error();
  EXPECT_EQ(store.get("corvane_test_b").value(), std::nullopt);

  ASSERT_TRUE(store.set("corvane_test_b", "kept"));
  // 1279 units of text and a surrogate pair: 1281 units in 1280 characters.
  EXPECT_FALSE(store.set("corvane_test_b", std::string(1279, 'k') + "\xF0\x9F\x94\x91"));
  EXPECT_FALSE(store.set("corvane_test_b", std::string(1281, 'k')));
  EXPECT_EQ(store.get("corvane_test_b").value(), "kept");
  EXPECT_TRUE(store.set("corvane_test_b", std::string(1280, 'k')));
}

TEST_F(SecretStoreTest, EntriesOfOtherToolsAreTheSameEntry) {
  ASSERT_EQ(std::system("printf fromtool | secret-tool store --label=x service Corvane "
                        "account corvane_test_c"),
            0);
  EXPECT_EQ(store.get("corvane_test_c").value(), "fromtool");
  // Overwriting leaves one value, not the tool's copy beside ours.
  ASSERT_TRUE(store.set("corvane_test_c", "ours"));
  EXPECT_EQ(itemCount("corvane_test_c"), 1u);
  EXPECT_EQ(store.get("corvane_test_c").value(), "ours");
  EXPECT_EQ(shell("secret-tool lookup service Corvane account corvane_test_c"), "ours");
  ASSERT_TRUE(store.remove("corvane_test_c"));
  EXPECT_EQ(itemCount("corvane_test_c"), 0u);
}

// libsecret keeps one connection per process, so the case without a Secret
// Service runs in a child process on a bare bus of its own.
constexpr const char* kChildFlag = "CORVANE_SECRET_NO_SERVICE_CHILD";

TEST(SecretStoreNoService, ChildAnswersErrors) {
  if (!std::getenv(kChildFlag)) GTEST_SKIP() << "runs inside NoServiceAnswersErrorsQuickly";
  LibsecretCredentialStore store;
  auto got = store.get("groq_api_key");
  ASSERT_FALSE(got);
  EXPECT_FALSE(got.error().empty());
  EXPECT_FALSE(store.set("groq_api_key", "secret"));
  EXPECT_FALSE(store.remove("groq_api_key"));
}

TEST(SecretStoreNoService, NoServiceAnswersErrorsQuickly) {
  if (std::getenv(kChildFlag)) GTEST_SKIP() << "already the child";
  if (shell("command -v dbus-daemon").empty()) GTEST_SKIP() << "dbus-daemon not installed";
  // A bus with no services at all: its own configuration, so nothing can be
  // activated from the system's service files either.
  char dir[] = "/tmp/corvane-bus-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string config = std::string(dir) + "/bus.conf";
  if (FILE* f = std::fopen(config.c_str(), "w")) {
    std::fprintf(f,
                 "<busconfig><type>session</type><listen>unix:dir=%s</listen>"
                 "<auth>EXTERNAL</auth><policy context=\"default\">"
                 "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n",
                 dir);
    std::fclose(f);
  }
  const std::string started = shell("dbus-daemon --config-file=" + config +
                                    " --fork --nopidfile --print-address=1 --print-pid=1 2>/dev/null");
  const auto nl = started.find('\n');
  ASSERT_NE(nl, std::string::npos) << "could not start a bare bus: " << started;
  const std::string address = started.substr(0, nl);
  const pid_t busPid = static_cast<pid_t>(std::atol(started.c_str() + nl + 1));
  struct BusGuard {
    pid_t pid;
    ~BusGuard() {
      if (pid > 0) kill(pid, SIGTERM);
      std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string dir;
  } guard{busPid, dir};

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    if (!v.starts_with("DBUS_SESSION_BUS_ADDRESS=")) env.emplace_back(v);
  }
  env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
  env.push_back(std::string(kChildFlag) + "=1");
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", filter = "--gtest_filter=SecretStoreNoService.ChildAnswersErrors";
  char* argv[] = {self.data(), filter.data(), nullptr};

  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  // Far below the 25 s D-Bus call time-out: an unreachable service must not
  // hang the UI thread until then.
  const bool done = [&] {
    for (int i = 0; i < 1000; ++i) {
      if (waitpid(child, &status, WNOHANG) == child) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }();
  if (!done) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(done) << "vault calls without a Secret Service took over 10 s";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child failed or crashed";
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  RecordProperty("no_service_ms", static_cast<int>(ms.count()));
}

}  // namespace
}  // namespace corvane
