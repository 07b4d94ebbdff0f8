#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorlet::app {

struct Size {
  int width = 0;
  int height = 0;
};

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// One of the four page windows, created at start-up and only ever hidden. Sizes are logical
// pixels.
struct WindowConfig {
  std::string_view label;
  std::string_view page;
  std::string_view title;
  Size size;
  std::optional<Size> min_size;
  Rgb background;
  bool visible;
  bool centred;
  bool resizable;
  bool decorated;
  bool takes_focus;
  bool in_taskbar;
  bool always_on_top;
  // The page loads with the window; otherwise it loads when the window is first shown.
  bool page_at_start;
};

std::span<const WindowConfig> window_table();
const WindowConfig* find_window(std::string_view label);

}  // namespace quorlet::app
