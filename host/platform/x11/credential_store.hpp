#pragma once
// The credential vault on the Secret Service (gnome-keyring, KWallet …)
// through libsecret.
#include "platform/credential_store.hpp"

namespace corvane {

class LibsecretCredentialStore : public CredentialStore {
 public:
  Result<std::optional<std::string>> get(const std::string& account) override;
  Status set(const std::string& account, const std::string& secret) override;
  Status remove(const std::string& account) override;
};

}  // namespace corvane
