#include "platform/win32/key_injector.hpp"

#include <string_view>

#include "core/utf16.hpp"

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

namespace {

INPUT unicodeRecord(WORD unit, bool down) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wScan = unit;
  in.ki.dwFlags = KEYEVENTF_UNICODE | (down ? 0 : KEYEVENTF_KEYUP);
  return in;
}

INPUT keyRecord(WORD vk, bool down) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  return in;
}

}  // namespace

// UI thread. The whole text in one SendInput call, so no other input lands
// in the middle of it.
Status Win32KeyInjector::typeText(const std::string& utf8) {
  std::vector<INPUT> records;
  const std::string_view text(utf8);
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = decodeUtf8At(text, pos);
    if (cp == U'\n' || cp == U'\t') {
      const WORD vk = cp == U'\n' ? VK_RETURN : VK_TAB;
      records.push_back(keyRecord(vk, true));
      records.push_back(keyRecord(vk, false));
      continue;
    }
    if (cp < 0x20 || cp == 0x7f) continue;  // CR of a CR LF pair, other controls
    WORD units[2];
    int n = 1;
    if (cp >= 0x10000) {
      const char32_t v = cp - 0x10000;
      units[0] = static_cast<WORD>(0xD800 + (v >> 10));
      units[1] = static_cast<WORD>(0xDC00 + (v & 0x3FF));
      n = 2;
    } else {
      units[0] = static_cast<WORD>(cp);
    }
    for (int i = 0; i < n; ++i) {
      records.push_back(unicodeRecord(units[i], true));
      records.push_back(unicodeRecord(units[i], false));
    }
  }
  if (records.empty()) return okStatus();
  const UINT count = static_cast<UINT>(records.size());
  if (sendInput_(count, records.data(), sizeof(INPUT)) != count) return Error{"SendInput failed"};
  return okStatus();
}

}  // namespace corvane
