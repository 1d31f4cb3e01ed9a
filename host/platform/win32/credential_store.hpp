#pragma once
// The credential vault in the Windows Credential Manager: one generic
// credential per account, target name account + "." + "Corvane", the secret
// as UTF-16 little-endian without a terminating zero.
#include "platform/credential_store.hpp"

namespace corvane {

class WincredCredentialStore : public CredentialStore {
 public:
  Result<std::optional<std::string>> get(const std::string& account) override;
  Status set(const std::string& account, const std::string& secret) override;
  Status remove(const std::string& account) override;
};

}  // namespace corvane
