#pragma once

#include "platform/keyboard.h"

namespace quorlet::platform {

// Key events through SendInput, one event per call.
class Win32Keyboard : public Keyboard {
 public:
  unsigned send_key(VirtualKey key, bool pressed) override;
  std::string_view mechanism() const override { return "SendInput"; }
};

}  // namespace quorlet::platform
