#pragma once

#include "core/error.h"

namespace quorlet::platform {

// Starting the program when the user logs in.
class Autostart {
 public:
  virtual ~Autostart() = default;
  // Registers the running executable (on) or removes the registration (off; none is fine).
  // Errors: "open autostart directory" (Linux) or "open Windows startup registry key"
  // (Windows), "resolve Quorlet executable path", "enable launch at login".
  virtual Result<void> apply_launch_at_login(bool enabled) = 0;
};

}  // namespace quorlet::platform
