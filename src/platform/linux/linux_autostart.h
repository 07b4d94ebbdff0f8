#pragma once

#include <filesystem>
#include <string>

#include "platform/autostart.h"

namespace quorlet::platform {

// A desktop entry in $XDG_CONFIG_HOME/autostart (else $HOME/.config/autostart) that starts the
// desktop program at login: the running executable, unless another program is named (a tool
// that edits the settings must register the desktop program, not itself).
class LinuxAutostart final : public Autostart {
 public:
  LinuxAutostart() = default;
  explicit LinuxAutostart(std::filesystem::path program) : program_(std::move(program)) {}

  Result<void> apply_launch_at_login(bool enabled) override;

 private:
  std::filesystem::path program_;
};

// The desktop entry that starts the executable, its path quoted for the Exec key.
std::string autostart_desktop_entry(const std::filesystem::path& executable);

}  // namespace quorlet::platform
