#include "platform/win32/autostart.hpp"

#include <windows.h>

#include "platform/win32/text.hpp"

namespace corvane {
namespace {

Error registryError(const char* what, LSTATUS code) {
  return Error{std::string("cannot ") + what + " the Run key entry (Windows error " + std::to_string(code) +
               ")"};
}

}  // namespace

Result<bool> RunKeyAutostart::isEnabled() {
  const LSTATUS rc =
      RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValueName, RRF_RT_REG_SZ, nullptr, nullptr, nullptr);
  if (rc == ERROR_SUCCESS) return true;
  if (rc == ERROR_FILE_NOT_FOUND) return false;
  return registryError("read", rc);
}

Status RunKeyAutostart::enable() {
  // Quoted: a path with blanks ("C:\Program Files\...") must stay one word.
  const std::wstring command = L"\"" + toWide(executable_) + L"\"";
  HKEY key = nullptr;
  LSTATUS rc =
      RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return registryError("write", rc);
  rc = RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                      static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return registryError("write", rc);
  return okStatus();
}

Status RunKeyAutostart::disable() {
  const LSTATUS rc = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName);
  if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return okStatus();
  return registryError("remove", rc);
}

}  // namespace corvane
