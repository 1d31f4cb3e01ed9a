#include "platform/win32/foreground_probe.hpp"

#include "platform/win32/text.hpp"

namespace corvane {
namespace {

constexpr int kTitleUnits = 256;   // at most 255 units of title
constexpr DWORD kPathUnits = 260;  // MAX_PATH

std::wstring readTitle(HWND window) {
  wchar_t buf[kTitleUnits] = {};
  int len = GetWindowTextW(window, buf, kTitleUnits);
  if (len <= 0) return {};
  // A title longer than the buffer is cut at 255 units; when the cut falls
  // inside a surrogate pair, the half left over is dropped rather than shown
  // as a replacement character.
  if (len == kTitleUnits - 1 && buf[len - 1] >= 0xD800 && buf[len - 1] <= 0xDBFF) --len;
  return std::wstring(buf, static_cast<std::size_t>(len));
}

std::string lowerBaseName(std::wstring_view path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  std::wstring name(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
  // Full lower-casing, surrogate pairs included, by the system's own tables.
  if (!name.empty()) CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
  return fromWide(name);
}

}  // namespace

// UI thread. Nothing is cached; every failure folds into the answer.
ActiveApp Win32ForegroundProbe::probeWindow(HWND window) {
  ActiveApp app;
  if (!window) return app;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == 0) return app;
  app.title = fromWide(readTitle(window));

  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return app;
  wchar_t path[kPathUnits] = {};
  DWORD size = kPathUnits;
  const bool ok = QueryFullProcessImageNameW(process, 0, path, &size);
  CloseHandle(process);
  if (!ok) return app;
  app.exe = lowerBaseName(std::wstring_view(path, size));
  return app;
}

}  // namespace corvane
