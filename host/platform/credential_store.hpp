#pragma once
// The credential vault. Entries are addressed by account name under the fixed
// service "Corvane". Implementations keep no copy of a secret after a call
// returns, never log one, and zero buffers that held one.
#include <optional>
#include <string>

#include "core/result.hpp"

namespace corvane {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // UI thread. nullopt when no entry exists; an error for every other failure.
  virtual Result<std::optional<std::string>> get(const std::string& account) = 0;
  // UI thread. Creates or overwrites. Limits are checked before anything is written.
  virtual Status set(const std::string& account, const std::string& secret) = 0;
  // UI thread. A missing entry is success.
  virtual Status remove(const std::string& account) = 0;
};

}  // namespace corvane
