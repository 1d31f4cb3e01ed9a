#pragma once
// Start at login through a value named "Corvane" under the current user's
// Run key (HKCU\Software\Microsoft\Windows\CurrentVersion\Run), holding the
// quoted program path without arguments.
#include <string>

#include "platform/autostart.hpp"

namespace corvane {

class RunKeyAutostart : public Autostart {
 public:
  explicit RunKeyAutostart(std::string executable) : executable_(std::move(executable)) {}
  Result<bool> isEnabled() override;
  Status enable() override;
  Status disable() override;

  static constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  static constexpr const wchar_t* kValueName = L"Corvane";

 private:
  std::string executable_;
};

}  // namespace corvane
