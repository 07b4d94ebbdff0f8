#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

#include "core/error.h"

namespace quorlet::platform {

// A monitor in physical pixels.
struct Monitor {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  double scale_factor = 1.0;

  bool operator==(const Monitor&) const = default;
};

// The program's page windows, addressed by label ("main", "overlay", "ask", "note_review").
// Every operation may be called from any thread; the shell carries it to its UI thread.
// An unknown label fails with "window not found: " + label.
class Shell {
 public:
  virtual ~Shell() = default;

  virtual Result<void> show(std::string_view label) = 0;
  virtual Result<void> hide(std::string_view label) = 0;
  // Raises the window and gives it the keyboard focus.
  virtual Result<void> focus(std::string_view label) = 0;
  virtual Result<void> unminimize(std::string_view label) = 0;
  virtual Result<void> set_always_on_top(std::string_view label, bool on_top) = 0;
  // The monitor the window is on, if any.
  virtual Result<std::optional<Monitor>> current_monitor(std::string_view label) = 0;
  // Top-left corner in physical pixels.
  virtual Result<void> move(std::string_view label, int x, int y) = 0;

  // Sends an event to the page of one window, or of every window; the payload's members keep
  // their order.
  virtual Result<void> emit(std::string_view label, std::string_view event,
                            const nlohmann::ordered_json& payload) = 0;
  virtual void emit_all(std::string_view event, const nlohmann::ordered_json& payload) = 0;

  // Ends the event loop; the process then exits with this code.
  virtual void exit(int code) = 0;
};

}  // namespace quorlet::platform
