#pragma once

#include <cstdint>
#include <optional>

namespace quorlet::platform {

using WindowId = std::uint64_t;

// The window the user is working in.
class Foreground {
 public:
  virtual ~Foreground() = default;
  virtual std::optional<WindowId> foreground_window() = 0;
  // Brings the window forward with the keyboard focus; silently does nothing when it cannot.
  virtual void set_foreground_window(WindowId window) = 0;
};

}  // namespace quorlet::platform
