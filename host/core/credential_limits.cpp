#include "core/credential_limits.hpp"

#include "core/utf16.hpp"

namespace corvane {

std::string credentialTargetName(std::string_view account) {
  std::string target(account);
  target += '.';
  target += kCredentialService;
  return target;
}

Status checkCredentialLimits(std::string_view account, std::optional<std::string_view> secret) {
  // The vault APIs take C strings: a NUL would silently cut the value there.
  if (account.find('\0') != std::string_view::npos)
    return Error{"credential user name must not contain a NUL character"};
  if (secret && secret->find('\0') != std::string_view::npos)
    return Error{"credential secret must not contain a NUL character"};
  const std::string target = credentialTargetName(account);
  const std::size_t targetUnits = utf16Length(target);
  if (targetUnits == 0) return Error{"credential target name must not be empty"};
  if (targetUnits > kMaxTargetNameUnits)
    return Error{"credential target name is longer than its limit of " + std::to_string(kMaxTargetNameUnits) +
                 " characters"};
  if (utf16Length(account) > kMaxUserNameUnits)
    return Error{"credential user name is longer than its limit of " + std::to_string(kMaxUserNameUnits) +
                 " characters"};
  if (secret && utf16Length(*secret) > kMaxSecretUnits)
    return Error{"credential secret is longer than its limit of " + std::to_string(kMaxSecretUnits * 2) +
                 " bytes (" + std::to_string(kMaxSecretUnits) + " UTF-16 units)"};
  return okStatus();
}

}  // namespace corvane
