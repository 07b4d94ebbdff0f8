#pragma once

#include <filesystem>
#include <string>

#include "platform/autostart.h"

namespace quorlet::platform {

// A desktop entry in $XDG_CONFIG_HOME/autostart (else $HOME/.config/autostart) that starts the
// running executable at login.
class LinuxAutostart final : public Autostart {
 public:
  Result<void> apply_launch_at_login(bool enabled) override;
};

// The desktop entry that starts the executable, its path quoted for the Exec key.
std::string autostart_desktop_entry(const std::filesystem::path& executable);

}  // namespace quorlet::platform
