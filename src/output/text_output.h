#pragma once

// Text into and out of the application that has the keyboard focus, through the clipboard
// and synthetic Ctrl+V / Ctrl+C.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "platform/clipboard.h"
#include "platform/foreground.h"
#include "platform/keyboard.h"

namespace quorlet::output {

// Lets the target application see the new clipboard before the keystroke arrives.
inline constexpr std::chrono::milliseconds PASTE_DELAY{80};
// Lets a window that was just brought forward take the focus.
inline constexpr std::chrono::milliseconds FOCUS_DELAY{25};
inline constexpr std::chrono::milliseconds COPY_POLL_INTERVAL{20};
inline constexpr std::chrono::milliseconds COPY_TIMEOUT{250};

// Why a paste did not happen; `copied` when the text is on the clipboard all the same and only
// the keystroke failed.
struct PasteError {
  std::string text;
  bool copied = false;
};

// Puts the text on the clipboard and presses Ctrl+V. The clipboard keeps the text.
Result<void, PasteError> paste_text(platform::Clipboard& clipboard, platform::Keyboard& keyboard,
                                    std::string_view text);

// The text selected in the focused application (empty when there is none or anything goes
// wrong), copied with Ctrl+C. The clipboard holds its old text again afterwards (empty text
// when it held none).
std::string capture_selection(platform::Clipboard& clipboard, platform::Keyboard& keyboard,
                              platform::Foreground& foreground,
                              std::optional<platform::WindowId> previous_window);

// A marker no application would copy by chance, new for every capture.
std::string make_selection_sentinel();

}  // namespace quorlet::output
