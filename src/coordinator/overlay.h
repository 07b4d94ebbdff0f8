#pragma once

// The recording overlay: the state it is sent, where it sits, and showing and hiding it.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "platform/shell.h"

namespace quorlet::coordinator {

inline constexpr std::string_view k_overlay_window = "overlay";
inline constexpr std::string_view k_overlay_event = "overlay";

struct OverlayState {
  enum class Kind { Idle, Recording, Transcribing, Done, Copied, Error };

  static OverlayState idle() { return {Kind::Idle, 0, {}}; }
  static OverlayState recording(std::uint64_t started_at_ms) {
    return {Kind::Recording, started_at_ms, {}};
  }
  static OverlayState transcribing() { return {Kind::Transcribing, 0, {}}; }
  static OverlayState done(std::string text) { return {Kind::Done, 0, std::move(text)}; }
  // Done, but nothing could press Ctrl+V: the text waits on the clipboard.
  static OverlayState copied(std::string text) { return {Kind::Copied, 0, std::move(text)}; }
  static OverlayState error(std::string message) { return {Kind::Error, 0, std::move(message)}; }

  Kind kind = Kind::Idle;
  std::uint64_t started_at_ms = 0;
  // The final text of done and copied, the message of error.
  std::string text;

  bool operator==(const OverlayState&) const = default;
};

// {"state": ...} first, then the variant's own member.
nlohmann::ordered_json overlay_state_to_json(const OverlayState& state);

struct WindowPosition {
  int x = 0;
  int y = 0;
  bool operator==(const WindowPosition&) const = default;
};

// Centred horizontally, its bottom edge 88 logical pixels above the monitor's bottom.
WindowPosition overlay_position(const platform::Monitor& monitor);

// Moves the overlay onto its monitor's bottom centre and shows it on top without taking the
// focus. Failures are ignored: the overlay never stops a recording.
void show_overlay(platform::Shell& shell);
void hide_overlay(platform::Shell& shell);

}  // namespace quorlet::coordinator
