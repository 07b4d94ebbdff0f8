/*
 * Describes the overlay as JSON for its page, computes its place on a monitor, and drives the
 * window through the shell. Sizes are kept in logical pixels and scaled to the monitor before any
 * placement. The arithmetic runs in 64 bits and is narrowed at the end, so extreme scales or
 * coordinates saturate instead of overflowing.
 */
#include "coordinator/overlay.h"

#include <cmath>
#include <limits>

namespace quorlet::coordinator {

namespace {

constexpr double k_overlay_width = 460;
constexpr double k_overlay_height = 110;
constexpr double k_bottom_margin = 88;

// Toward zero, saturating at the 32-bit bounds; NaN becomes 0.
std::int64_t truncate_to_int32(double value) {
  // NaN has to be caught first: it fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return 0;
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  if (value <= lowest) return std::numeric_limits<std::int32_t>::min();
  if (value >= highest) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

int clamp_to_int(std::int64_t value) {
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

}  // namespace

// Only the members that belong to the state's kind are written, so a start time or text left in
// other kinds never reaches the page.
nlohmann::ordered_json overlay_state_to_json(const OverlayState& state) {
  using Kind = OverlayState::Kind;
  switch (state.kind) {
    case Kind::Idle:
      return {{"state", "idle"}};
    case Kind::Recording:
      return {{"state", "recording"}, {"started_at_ms", state.started_at_ms}};
    case Kind::Transcribing:
      return {{"state", "transcribing"}};
    case Kind::Done:
      return {{"state", "done"}, {"text", state.text}};
    case Kind::Copied:
      return {{"state", "copied"}, {"text", state.text}};
    case Kind::Error:
      return {{"state", "error"}, {"message", state.text}};
  }
  return {{"state", "idle"}};
}

// For a 1920x1080 monitor at 0,0 with scale 1.5, the scaled size is 690x165 and the margin 132, so
// left is (1920 - 690) / 2 = 615 and top is 1080 - 165 - 132 = 783. On a monitor narrower than the
// overlay, left falls before the monitor's own edge.
WindowPosition overlay_position(const platform::Monitor& monitor) {
  const double scale = monitor.scale_factor;
  const std::int64_t width = truncate_to_int32(k_overlay_width * scale);
  const std::int64_t height = truncate_to_int32(k_overlay_height * scale);
  const std::int64_t margin = truncate_to_int32(k_bottom_margin * scale);
  const std::int64_t left = std::int64_t{monitor.x} + (std::int64_t{monitor.width} - width) / 2;
  const std::int64_t top = std::int64_t{monitor.y} + monitor.height - height - margin;
  return {clamp_to_int(left), clamp_to_int(top)};
}

void show_overlay(platform::Shell& shell) {
  // Without a known monitor the move is skipped and the window is still shown where it was. Moving
  // comes before showing, so the overlay doesn't appear in its old place first.
  if (auto monitor = shell.current_monitor(k_overlay_window);
      monitor.ok() && monitor->has_value()) {
    const auto position = overlay_position(**monitor);
    (void)shell.move(k_overlay_window, position.x, position.y);
  }
  // Some window managers drop the stacking hint while the window is hidden, hence twice.
  (void)shell.set_always_on_top(k_overlay_window, true);
  (void)shell.unminimize(k_overlay_window);
  (void)shell.show(k_overlay_window);
  (void)shell.set_always_on_top(k_overlay_window, true);
}

void hide_overlay(platform::Shell& shell) {
  (void)shell.hide(k_overlay_window);
}

}  // namespace quorlet::coordinator
