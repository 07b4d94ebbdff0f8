#pragma once

#include <cstdint>
#include <optional>

namespace quorlet::platform {

// The X window id, or the Windows window handle, as a signed 64-bit number.
using WindowId = std::int64_t;

// The window the user is working in.
class Foreground {
 public:
  virtual ~Foreground() = default;
  virtual std::optional<WindowId> foreground_window() = 0;
  // Brings the window forward with the keyboard focus; silently does nothing when it cannot.
  virtual void set_foreground_window(WindowId window) = 0;
};

}  // namespace quorlet::platform
