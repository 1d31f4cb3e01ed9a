#include "platform/fake/credential_store.hpp"

namespace corvane {

Result<std::optional<std::string>> FakeCredentialStore::get(const std::string& account) {
  if (!failWith.empty()) return Error{failWith};
  auto it = items.find(account);
  if (it == items.end()) return std::optional<std::string>{};
  return std::optional<std::string>{it->second};
}

Status FakeCredentialStore::set(const std::string& account, const std::string& secret) {
  if (!failWith.empty()) return Error{failWith};
  items[account] = secret;
  return okStatus();
}

Status FakeCredentialStore::remove(const std::string& account) {
  if (!failWith.empty()) return Error{failWith};
  items.erase(account);
  return okStatus();
}

}  // namespace corvane
