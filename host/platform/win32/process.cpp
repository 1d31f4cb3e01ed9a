#include <windows.h>
// After windows.h, which declares what these use.
#include <sddl.h>
#include <shlobj.h>

#include <utility>

#include "platform/process.hpp"
#include "platform/win32/text.hpp"

namespace corvane {

std::string userDataFolder(std::string_view identifier) {
  std::wstring base;
  PWSTR path = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &path))) base = path;
  CoTaskMemFree(path);
  if (base.empty()) {
    wchar_t buf[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", buf, MAX_PATH);
    if (n > 0 && n < MAX_PATH) base.assign(buf, n);
  }
  if (base.empty()) base = L".";
  return fromWide(base) + "\\" + std::string(identifier);
}

std::string currentUserKey() {
  std::string key = "unknown";
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return key;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    LPWSTR sid = nullptr;
    if (ConvertSidToStringSidW(user->User.Sid, &sid)) {
      key = fromWide(sid);
      LocalFree(sid);
    }
  }
  CloseHandle(token);
  return key;
}

namespace {

std::function<void()> gOnRequest;

// Runs on a thread the system starts for each console event.
BOOL WINAPI onConsoleEvent(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      if (gOnRequest) gOnRequest();
      return TRUE;
    default:
      return FALSE;  // log-off and shut-down reach the windows as messages
  }
}

}  // namespace

void onTerminationRequest(std::function<void()> onRequest) {
  if (gOnRequest) return;
  gOnRequest = std::move(onRequest);
  SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
}

}  // namespace corvane
