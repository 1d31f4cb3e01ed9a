#include "platform/x11/credential_store.hpp"

#include <libsecret/secret.h>

#include <cstring>

#include "core/credential_limits.hpp"

namespace corvane {

namespace {

// Items are found by their two attributes alone, whatever schema name the
// writer recorded, so an entry made with another tool (secret-tool store
// service Corvane account …) is the same entry.
const SecretSchema kSchema = {
    "com.corvane.desktop.Credential",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

const char* const kService = "Corvane";

Error takeError(GError* error, const char* what) {
  std::string text = std::string("Secret Service: cannot ") + what;
  if (error && error->message) {
    text += ": ";
    text += error->message;
  }
  if (error) g_error_free(error);
  return Error{text};
}

// Another writer (secret-tool, an older version) may hold an item under the
// same two attributes that the store above did not replace, and a read would
// then return either. Only after the new value is safely written, items whose
// secret differs from it are deleted, so a failed write never loses a key.
Status removeOtherCopies(const std::string& account, const std::string& secret) {
  GHashTable* attributes =
      secret_attributes_build(&kSchema, "service", kService, "account", account.c_str(), nullptr);
  GError* error = nullptr;
  GList* items = secret_service_search_sync(
      nullptr, &kSchema, attributes,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error);
  g_hash_table_unref(attributes);
  if (error) return takeError(error, "check for older copies of the credential");
  Status status = okStatus();
  if (items && items->next) {
    for (GList* l = items; l; l = l->next) {
      auto* item = static_cast<SecretItem*>(l->data);
      SecretValue* value = secret_item_get_secret(item);
      if (!value) continue;  // locked: cannot tell, leave it
      gsize length = 0;
      const gchar* stored = secret_value_get(value, &length);
      const bool same = length == secret.size() && std::memcmp(stored, secret.data(), length) == 0;
      secret_value_unref(value);
      if (same) continue;
      if (!secret_item_delete_sync(item, nullptr, &error) && error) {
        status = takeError(error, "remove an older copy of the credential");
        error = nullptr;
      }
    }
  }
  g_list_free_full(items, g_object_unref);
  return status;
}

}  // namespace

// UI thread; the libsecret calls block until the Secret Service answers (or
// an unlock prompt is dismissed). The secret is handed to the caller only;
// libsecret keeps its copies in memory it wipes on release.
Result<std::optional<std::string>> LibsecretCredentialStore::get(const std::string& account) {
  if (auto limits = checkCredentialLimits(account); !limits) return Error{limits.error()};
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(&kSchema, nullptr, &error, "service", kService, "account",
                                              account.c_str(), nullptr);
  if (error) {
    if (secret) secret_password_free(secret);
    return takeError(error, "read the credential");
  }
  if (!secret) return std::optional<std::string>{};
  std::optional<std::string> out{std::string(secret)};
  secret_password_free(secret);
  return out;
}

Status LibsecretCredentialStore::set(const std::string& account, const std::string& secret) {
  if (auto limits = checkCredentialLimits(account, secret); !limits) return limits;
  const std::string label = credentialTargetName(account);
  GError* error = nullptr;
  secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                             &error, "service", kService, "account", account.c_str(), nullptr);
  if (error) return takeError(error, "write the credential");
  return removeOtherCopies(account, secret);
}

Status LibsecretCredentialStore::remove(const std::string& account) {
  if (auto limits = checkCredentialLimits(account); !limits) return limits;
  GError* error = nullptr;
  // FALSE without an error means there was nothing to remove: success.
  secret_password_clear_sync(&kSchema, nullptr, &error, "service", kService, "account", account.c_str(),
                             nullptr);
  if (error) return takeError(error, "delete the credential");
  return okStatus();
}

}  // namespace corvane
