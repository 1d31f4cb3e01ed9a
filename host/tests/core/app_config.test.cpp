#include "core/app_config.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace corvane;

TEST(AppConfig, OriginsFromEnvironment) {
  std::map<std::string, std::string> env = {
      {"CORVANE_API_GROQ", "http://127.0.0.1:4010/"},
      {"CORVANE_API_OPENAI", "https://example.test/v1"},  // a path: refused
      {"CORVANE_API_GEMINI", "http://localhost:1; script-src *"},
      {"CORVANE_API_OPENROUTER", "http://openrouter.example"},  // keys in clear: refused
  };
  std::vector<std::string> warnings;
  const auto o = providerOriginsFromEnv(
      [&](const char* k) { return env.count(k) ? env[k].c_str() : nullptr; }, &warnings);
  EXPECT_EQ(o.groq, "http://127.0.0.1:4010");
  EXPECT_EQ(o.openai, "https://api.openai.com");
  EXPECT_EQ(o.gemini, "https://generativelanguage.googleapis.com");
  EXPECT_EQ(o.openrouter, "https://openrouter.ai");
  EXPECT_EQ(warnings.size(), 3u);
}

TEST(AppConfig, PolicyListsTheOriginsInOrder) {
  ProviderOrigins o;
  o.groq = "http://127.0.0.1:9";
  EXPECT_EQ(contentSecurityPolicy(o),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src "
            "'self' data:; img-src 'self' data: blob:; media-src 'self' blob:; object-src 'none'; "
            "base-uri 'none'; form-action 'none'; connect-src 'self' "
            "http://127.0.0.1:9 https://api.openai.com "
            "https://generativelanguage.googleapis.com https://openrouter.ai");
  // Only pages from the dev server need its reload socket.
  EXPECT_NE(contentSecurityPolicy(o, true).find("connect-src 'self' ws://localhost:* http://127.0.0.1:9"),
            std::string::npos);
}

TEST(AppConfig, BrowserSwitchesKeepExistingOnes) {
  EXPECT_EQ(mergeBrowserSwitches(""), std::string(kBrowserSwitches));
  EXPECT_EQ(mergeBrowserSwitches("--use-fake-device-for-media-stream "),
            "--use-fake-device-for-media-stream " + std::string(kBrowserSwitches));
}

TEST(AppConfig, EngineSwitchesExtendOursAndKeepExistingOnes) {
  const std::string sw = engineSwitches("--use-fake-ui-for-media-stream --disable-features=Foo", true);
  EXPECT_EQ(sw.rfind("--use-fake-ui-for-media-stream --disable-features=Foo ", 0), 0u);
  // The last --disable-features is the one the engine reads: it holds ours and the addition.
  const size_t last = sw.rfind("--disable-features=");
  EXPECT_EQ(
      sw.substr(last, sw.find(' ', last) - last),
      "--disable-features=CalculateNativeWinOcclusion,IntensiveWakeUpThrottling,AudioServiceOutOfProcess");
  EXPECT_NE(sw.find(" --renderer-process-limit=1"), std::string::npos);
  EXPECT_NE(sw.find(" --disable-gpu"), std::string::npos);
  EXPECT_EQ(engineSwitches("", false).find("--disable-gpu"), std::string::npos);
}

TEST(AppConfig, ReducedMotionFollowsTheOverrideThenTheDesktop) {
  EXPECT_EQ(engineSwitches("", false).find("--force-prefers-reduced-motion"), std::string::npos);
  const std::string sw = engineSwitches("--disable-features=Foo", true, true);
  EXPECT_TRUE(sw.ends_with(" --force-prefers-reduced-motion"));
  EXPECT_EQ(sw.rfind("--disable-features=CalculateNativeWinOcclusion"), sw.rfind("--disable-features="));

  struct Case {
    const char* override;
    bool desktop;
    bool wanted;
    bool desktopAsked;
  };
  const Case cases[] = {
      {nullptr, true, true, true}, {nullptr, false, false, true}, {"", true, true, true},
      {"1", false, true, false},   {"0", true, false, false},     {"yes", false, false, true},
  };
  for (const auto& c : cases) {
    bool asked = false;
    EXPECT_EQ(reducedMotionWanted(c.override, [&] { return asked = true, c.desktop; }), c.wanted)
        << (c.override ? c.override : "(unset)");
    EXPECT_EQ(asked, c.desktopAsked) << (c.override ? c.override : "(unset)");
  }
}

TEST(AppConfig, CustomServerOriginHttpOnlyOnPrivateNetworks) {
  struct Case {
    const char* origin;
    bool accepted;
  };
  const Case cases[] = {
      {"", true},
      {"https://llm.example.com", true},
      {"https://gateway.example:8443", true},
      {"http://localhost:8000", true},
      {"http://LOCALHOST:8000", true},
      {"http://whisper.localhost", true},
      {"http://studio.local:1234", true},
      {"http://127.0.0.1:11434", true},
      {"http://10.1.2.3", true},
      {"http://172.16.0.1", true},
      {"http://172.31.255.255", true},
      {"http://192.168.1.20:8080", true},
      {"http://169.254.10.1", true},
      {"http://172.32.0.1", false},
      {"http://172.15.0.1", false},
      {"http://192.169.0.1", false},
      {"http://8.8.8.8", false},
      {"http://llm.example.com", false},
      {"http://10.0.0.256", false},
      {"http://localhost.example.com", false},
      {"https://llm.example.com/v1", false},  // a path is the page's business, not the policy's
      {"https://llm.example.com; script-src *", false},
      {"ftp://files.example", false},
      {"https://user@llm.example.com", false},
  };
  for (const auto& c : cases) {
    const auto got = customApiOrigin(c.origin);
    EXPECT_EQ(got.ok(), c.accepted) << c.origin;
    if (got.ok()) EXPECT_EQ(got.value(), c.origin);
  }
}

TEST(AppConfig, ConnectorPolicyAdmitsTheOneOriginOrNothing) {
  EXPECT_EQ(connectorPolicy("http://127.0.0.1:8000"),
            "default-src 'none'; script-src 'none'; base-uri 'none'; form-action 'none'; "
            "connect-src http://127.0.0.1:8000");
  EXPECT_TRUE(connectorPolicy("").ends_with("connect-src 'none'"));
}
