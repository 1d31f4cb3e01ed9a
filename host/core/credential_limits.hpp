#pragma once
// Naming and size limits of credential vault entries. The limits are those of
// the Windows Credential Manager; every backend enforces them so an entry
// written on one system is valid on the other.
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace corvane {

inline constexpr std::string_view kCredentialService = "Corvane";
// Limits in UTF-16 units: target name and user name are exclusive bounds,
// the secret an inclusive one (2560 bytes of UTF-16).
inline constexpr std::size_t kMaxTargetNameUnits = 32767;
inline constexpr std::size_t kMaxUserNameUnits = 513;
inline constexpr std::size_t kMaxSecretUnits = 1280;

// account + "." + service, e.g. "groq_api_key.Corvane".
std::string credentialTargetName(std::string_view account);

// Checks the target name and user name derived from the account, and the
// secret when one is given. The error text names the attribute and its limit.
// Neither may hold a NUL character (the vault would keep only the prefix).
Status checkCredentialLimits(std::string_view account, std::optional<std::string_view> secret = std::nullopt);

}  // namespace corvane
