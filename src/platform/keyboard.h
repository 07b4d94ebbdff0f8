#pragma once

#include <cstdint>
#include <string_view>

namespace quorlet::platform {

// Keys by their virtual key codes.
enum class VirtualKey : std::uint16_t { Control = 0x11, C = 0x43, V = 0x56 };

// Synthetic key events, delivered to whatever window has the keyboard focus.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Sends one press or release; the result is the number of events the system took (1 when
  // it was accepted).
  virtual unsigned send_key(VirtualKey key, bool pressed) = 0;
  // What the system calls the way it takes synthetic events ("SendInput", "XTest"): error
  // texts name it.
  virtual std::string_view mechanism() const = 0;
};

}  // namespace quorlet::platform
