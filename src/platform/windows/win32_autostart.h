#pragma once

#include <filesystem>
#include <string>

#include "platform/autostart.h"

namespace quorlet::platform {

// The value "Quorlet" under HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run:
// the full path of the running executable in double quotes, unless another program is named
// (a tool that edits the settings must register the desktop program, not itself).
class Win32Autostart final : public Autostart {
 public:
  static constexpr const wchar_t* k_run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  static constexpr const wchar_t* k_value_name = L"Quorlet";

  Win32Autostart() = default;
  explicit Win32Autostart(std::filesystem::path program) : program_(std::move(program)) {}

  Result<void> apply_launch_at_login(bool enabled) override;

 private:
  std::filesystem::path program_;
};

}  // namespace quorlet::platform
