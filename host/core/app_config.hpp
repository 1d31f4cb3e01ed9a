#pragma once
// Start-up configuration that does not depend on Qt: provider origins from
// the environment, the pages' content security policy, and the browser
// switches the process hands to the web engine.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace corvane {

struct ProviderOrigins {
  std::string groq = "https://api.groq.com";
  std::string openai = "https://api.openai.com";
  std::string gemini = "https://generativelanguage.googleapis.com";
  std::string openrouter = "https://openrouter.ai";
};

// Reads CORVANE_API_GROQ, CORVANE_API_OPENAI, CORVANE_API_GEMINI and
// CORVANE_API_OPENROUTER through `getenv`. A value that is not a bare origin
// (http or https, host, optional port, nothing else) is ignored and reported
// in `warnings`, so a stray path or quote cannot widen the page policy. Plain
// http is taken for this machine only (a test server), never to send keys
// across the network in clear.
ProviderOrigins providerOriginsFromEnv(const std::function<const char*(const char*)>& getenv,
                                       std::vector<std::string>* warnings = nullptr);

// scheme://host[:port] with scheme http or https and nothing after it.
bool isBareOrigin(std::string_view value);

// The origin of the user's own OpenAI-compatible server, checked: a bare
// origin, https anywhere, plain http only for this computer and private
// networks (localhost and names under it, names ending in ".local", 127/8,
// 10/8, 172.16/12, 192.168/16 and link-local 169.254/16), where a key in
// clear stays off the internet. "" (no server) is accepted as it is.
Result<std::string> customApiOrigin(std::string_view origin);

// The policy of the custom server connector page, which loads nothing and
// may connect to `origin` alone (to nothing when it is "").
std::string connectorPolicy(std::string_view origin);

// The pages' policy. `development` (pages from the dev server) also lets the
// dev server's reload socket connect.
std::string contentSecurityPolicy(const ProviderOrigins& origins, bool development = false);

// The web engine switches of the process: occlusion detection and the
// throttling of hidden pages off, audio without a user gesture. The main
// window is hidden most of the time (closed to the tray) while its page runs
// the engine, so a hidden page's timers must keep their precision (the
// engine otherwise aligns them to one second) without relying on the cue
// audio that happens to exempt a playing page.
inline constexpr std::string_view kBrowserSwitches =
    "--disable-features=CalculateNativeWinOcclusion,IntensiveWakeUpThrottling "
    "--disable-backgrounding-occluded-windows --autoplay-policy=no-user-gesture-required "
    "--disable-background-timer-throttling --disable-renderer-backgrounding";

// Appends our switches to switches already present (kept in front).
std::string mergeBrowserSwitches(std::string_view existing);

// The switches for the engine this host embeds: kBrowserSwitches merged as
// above, plus what keeps the idle program small. The three pages share one
// renderer process, and the audio service (the cues, the microphone) runs in
// the host process instead of a process of its own; with `software` the
// engine also composites without the GPU. With `reducedMotion` the pages'
// prefers-reduced-motion matches: the engine reads the desktop's wish itself
// on Windows but not on Linux, so the host passes on what it found.
std::string engineSwitches(std::string_view existing, bool software, bool reducedMotion = false);

// Whether the pages should reduce motion. CORVANE_REDUCED_MOTION (`override`)
// "1" asks for it and "0" declines it whatever the desktop says, for sessions
// that publish no setting (a bare window manager); otherwise `desktopAsks`
// decides, called only then.
bool reducedMotionWanted(const char* override, const std::function<bool()>& desktopAsks);

// The page's JSON configuration object handed to the pages at load.
std::string pageConfigJson(const ProviderOrigins& origins);

}  // namespace corvane
