#include "core/app_config.hpp"

#include <cctype>
#include <nlohmann/json.hpp>

#include "core/origin.hpp"

namespace corvane {

bool isBareOrigin(std::string_view v) {
  std::string_view rest;
  if (v.starts_with("http://"))
    rest = v.substr(7);
  else if (v.starts_with("https://"))
    rest = v.substr(8);
  else
    return false;
  const auto colon = rest.find(':');
  const auto host = rest.substr(0, colon);
  if (host.empty()) return false;
  for (char c : host) {
    const auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == '.' || c == '-')) return false;
  }
  if (colon != std::string_view::npos) {
    const auto port = rest.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    for (char c : port)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

ProviderOrigins providerOriginsFromEnv(const std::function<const char*(const char*)>& getenv,
                                       std::vector<std::string>* warnings) {
  ProviderOrigins o;
  const std::pair<const char*, std::string*> vars[] = {{"CORVANE_API_GROQ", &o.groq},
                                                       {"CORVANE_API_OPENAI", &o.openai},
                                                       {"CORVANE_API_GEMINI", &o.gemini},
                                                       {"CORVANE_API_OPENROUTER", &o.openrouter}};
  for (const auto& [name, slot] : vars) {
    const char* value = getenv(name);
    if (!value || !*value) continue;
    std::string v(value);
    while (!v.empty() && v.back() == '/') v.pop_back();
    if (isBareOrigin(v) && (v.starts_with("https://") || isLocalOrigin(v))) {
      *slot = v;
    } else if (warnings) {
      // Plain http to another machine would send the API keys in clear.
      warnings->push_back(
          std::string(name) +
          " is not an https origin (scheme://host[:port]; http only for this machine); ignored");
    }
  }
  return o;
}

namespace {

// Dotted IPv4 with four parts of at most 255, else nothing.
bool readIpv4(std::string_view host, int (&out)[4]) {
  int part = 0;
  int digits = 0;
  int value = 0;
  for (char c : host) {
    if (c == '.') {
      if (digits == 0 || part == 3) return false;
      out[part++] = value;
      digits = value = 0;
    } else if (std::isdigit(static_cast<unsigned char>(c)) && digits < 3) {
      value = value * 10 + (c - '0');
      ++digits;
    } else {
      return false;
    }
  }
  if (digits == 0 || part != 3 || value > 255) return false;
  out[3] = value;
  for (int v : out)
    if (v > 255) return false;
  return true;
}

bool isPrivateHost(std::string_view host) {
  if (host == "localhost" || host.ends_with(".localhost") || host.ends_with(".local")) return true;
  int ip[4];
  if (!readIpv4(host, ip)) return false;
  return ip[0] == 127 || ip[0] == 10 || (ip[0] == 172 && ip[1] >= 16 && ip[1] <= 31) ||
         (ip[0] == 192 && ip[1] == 168) || (ip[0] == 169 && ip[1] == 254);
}

}  // namespace

Result<std::string> customApiOrigin(std::string_view origin) {
  if (origin.empty()) return std::string();
  if (!isBareOrigin(origin))
    return Error{"the custom server's origin must be scheme://host[:port] with http or https"};
  if (origin.starts_with("http://")) {
    std::string_view host = origin.substr(7);
    host = host.substr(0, host.find(':'));
    std::string lower(host);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!isPrivateHost(lower))
      return Error{"plain http is allowed only for this computer or a private network: use https"};
  }
  return std::string(origin);
}

std::string connectorPolicy(std::string_view origin) {
  return "default-src 'none'; script-src 'none'; base-uri 'none'; form-action 'none'; connect-src " +
         (origin.empty() ? std::string("'none'") : std::string(origin));
}

std::string contentSecurityPolicy(const ProviderOrigins& o, bool development) {
  return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
         "font-src 'self' data:; img-src 'self' data: blob:; media-src 'self' blob:; "
         "object-src 'none'; base-uri 'none'; form-action 'none'; "
         "connect-src 'self' " +
         std::string(development ? "ws://localhost:* " : "") + o.groq + " " + o.openai + " " + o.gemini +
         " " + o.openrouter;
}

std::string mergeBrowserSwitches(std::string_view existing) {
  std::string out(existing);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (!out.empty()) out += ' ';
  out += kBrowserSwitches;
  return out;
}

std::string engineSwitches(std::string_view existing, bool software, bool reducedMotion) {
  std::string out = mergeBrowserSwitches(existing);
  // The engine reads only the last --disable-features, which is ours: the
  // addition joins that list.
  const std::string_view key = "--disable-features=";
  const size_t list = out.rfind(key);
  out.insert(out.find(' ', list), ",AudioServiceOutOfProcess");
  out += " --renderer-process-limit=1";
  if (software) out += " --disable-gpu";
  if (reducedMotion) out += " --force-prefers-reduced-motion";
  return out;
}

bool reducedMotionWanted(const char* override, const std::function<bool()>& desktopAsks) {
  const std::string_view value = override ? override : "";
  if (value == "1") return true;
  if (value == "0") return false;
  return desktopAsks();
}

std::string pageConfigJson(const ProviderOrigins& o) {
  nlohmann::json j = {
      {"providerOrigins",
       {{"groq", o.groq}, {"openai", o.openai}, {"gemini", o.gemini}, {"openrouter", o.openrouter}}}};
  return j.dump();
}

}  // namespace corvane
