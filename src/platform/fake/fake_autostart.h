#pragma once

#include <optional>
#include <string>

#include "platform/autostart.h"

namespace quorlet::platform {

// Remembers the last state applied; can be made to fail with a chosen text.
class FakeAutostart final : public Autostart {
 public:
  Result<void> apply_launch_at_login(bool enabled) override {
    if (failure) return Error{*failure};
    enabled_ = enabled;
    return success();
  }

  std::optional<bool> enabled() const { return enabled_; }
  std::optional<std::string> failure;

 private:
  std::optional<bool> enabled_;
};

}  // namespace quorlet::platform
