#include "platform/win32/credential_store.hpp"

#include <windows.h>
// wincred.h needs the types windows.h declares.
#include <wincred.h>

#include "core/credential_limits.hpp"
#include "core/secure_zero.hpp"
#include "platform/win32/text.hpp"

namespace corvane {
namespace {

constexpr wchar_t kComment[] = L"Corvane API key";

void wipe(std::wstring& s) {
  secureZero(s.data(), s.size() * sizeof(wchar_t));
  s.clear();
}

Error platformError(const char* call, DWORD code) {
  return Error{std::string("Credential Manager: ") + call + " failed (Windows error " + std::to_string(code) +
               ")"};
}

}  // namespace

Result<std::optional<std::string>> WincredCredentialStore::get(const std::string& account) {
  if (Status limits = checkCredentialLimits(account); !limits) return Error{limits.error()};
  const std::wstring target = toWide(credentialTargetName(account));
  PCREDENTIALW cred = nullptr;
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return std::optional<std::string>{};
    return platformError("CredReadW", code);
  }
  // The blob lives in memory the system handed us: decode it, then clear it
  // before giving it back.
  Result<std::optional<std::string>> out = std::optional<std::string>{};
  if (cred->CredentialBlobSize % 2 != 0) {
    out = Error{"Credential Manager: the stored secret is not valid UTF-16"};
  } else {
    const auto* units = reinterpret_cast<const wchar_t*>(cred->CredentialBlob);
    std::optional<std::string> text = fromWideStrict(std::wstring_view(units, cred->CredentialBlobSize / 2));
    if (text) {
      out = std::move(text);
    } else {
      out = Error{"Credential Manager: the stored secret is not valid UTF-16"};
    }
  }
  if (cred->CredentialBlob) secureZero(cred->CredentialBlob, cred->CredentialBlobSize);
  CredFree(cred);
  return out;
}

Status WincredCredentialStore::set(const std::string& account, const std::string& secret) {
  if (Status limits = checkCredentialLimits(account, secret); !limits) return limits;
  std::wstring target = toWide(credentialTargetName(account));
  std::wstring user = toWide(account);
  std::wstring blob = toWide(secret);

  CREDENTIALW cred{};
  cred.Type = CRED_TYPE_GENERIC;
  cred.TargetName = target.data();
  cred.UserName = user.data();
  cred.Comment = const_cast<wchar_t*>(kComment);
  cred.CredentialBlobSize = static_cast<DWORD>(blob.size() * sizeof(wchar_t));
  cred.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
  cred.Persist = CRED_PERSIST_ENTERPRISE;
  const bool written = CredWriteW(&cred, 0);
  const DWORD code = written ? 0 : GetLastError();
  wipe(blob);
  if (!written) return platformError("CredWriteW", code);
  return okStatus();
}

Status WincredCredentialStore::remove(const std::string& account) {
  if (Status limits = checkCredentialLimits(account); !limits) return limits;
  const std::wstring target = toWide(credentialTargetName(account));
  if (CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) return okStatus();
  const DWORD code = GetLastError();
  if (code == ERROR_NOT_FOUND) return okStatus();
  return platformError("CredDeleteW", code);
}

}  // namespace corvane
