#include "platform/win32/key_injector.hpp"

namespace corvane {

// UI thread. The system must report every record inserted; a desktop that
// refuses input (a locked session, a higher-integrity window in front)
// inserts fewer.
Status Win32KeyInjector::send(const std::vector<KeyStroke>& strokes) {
  if (strokes.empty()) return okStatus();
  std::vector<INPUT> records(strokes.size());
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    INPUT& in = records[i];
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = static_cast<WORD>(strokes[i].vk);
    in.ki.wScan = 0;
    in.ki.dwFlags = strokes[i].down ? 0 : KEYEVENTF_KEYUP;
    in.ki.time = 0;
    in.ki.dwExtraInfo = 0;
  }
  const UINT count = static_cast<UINT>(records.size());
  if (sendInput_(count, records.data(), sizeof(INPUT)) != count) return Error{"SendInput failed"};
  return okStatus();
}

}  // namespace corvane
