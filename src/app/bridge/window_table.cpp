/*
 * Holds the fixed settings of the page windows in one constant array and hands them out as a span
 * or singly by label. The array has static storage, so those spans and pointers stay valid for the
 * whole run. Order matters: GtkShell creates the windows in this order and relates the later web
 * views to the first one.
 */
#include "app/bridge/window_table.h"

namespace quorlet::app {

namespace {

// The initialisers must follow the member order of WindowConfig. A flag left out of a new entry
// becomes false without an error.
constexpr WindowConfig k_windows[] = {
    {.label = "main",
     .page = "index.html",
     .title = "Quorlet",
     .size = {900, 600},
     .min_size = Size{760, 480},
     .background = {0x0A, 0x0C, 0x14},
     .visible = true,
     .centred = true,
     .resizable = true,
     .decorated = true,
     .takes_focus = true,
     .in_taskbar = true,
     .always_on_top = false,
     .page_at_start = true},
    {.label = "overlay",
     .page = "overlay.html",
     .title = "Quorlet Recording",
     .size = {460, 110},
     .min_size = std::nullopt,
     .background = {0x0A, 0x0C, 0x1A},
     .visible = false,
     .centred = false,
     .resizable = false,
     .decorated = false,
     .takes_focus = false,
     .in_taskbar = false,
     .always_on_top = true,
     .page_at_start = true},
    {.label = "ask",
     .page = "ask.html",
     .title = "Ask Quorlet",
     .size = {540, 460},
     .min_size = Size{420, 320},
     .background = {0xF3, 0xF3, 0xF3},
     .visible = false,
     .centred = false,
     .resizable = true,
     .decorated = true,
     .takes_focus = true,
     .in_taskbar = false,
     .always_on_top = true,
     .page_at_start = false},
    {.label = "note_review",
     .page = "note.html",
     .title = "New note",
     .size = {480, 380},
     .min_size = Size{420, 320},
     .background = {0xF3, 0xF3, 0xF3},
     .visible = false,
     .centred = false,
     .resizable = true,
     .decorated = true,
     .takes_focus = true,
     .in_taskbar = false,
     .always_on_top = true,
     .page_at_start = false},
};

}  // namespace

std::span<const WindowConfig> window_table() {
  return k_windows;
}

// Labels are compared exactly, case included. An unknown label gives nullptr, so check the result
// before using it.
const WindowConfig* find_window(std::string_view label) {
  for (const auto& window : k_windows) {
    if (window.label == label) return &window;
  }
  return nullptr;
}

}  // namespace quorlet::app
