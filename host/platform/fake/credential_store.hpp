#pragma once
// A vault in memory; every call fails with `failWith` when it is set, like a
// Secret Service that is not running.
#include <map>
#include <string>

#include "platform/credential_store.hpp"

namespace corvane {

class FakeCredentialStore : public CredentialStore {
 public:
  Result<std::optional<std::string>> get(const std::string& account) override;
  Status set(const std::string& account, const std::string& secret) override;
  Status remove(const std::string& account) override;
  std::map<std::string, std::string> items;
  std::string failWith;  // non-empty: every call fails with this text
};

}  // namespace corvane
