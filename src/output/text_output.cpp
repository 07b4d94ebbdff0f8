#include "output/text_output.h"

#include <thread>
#include <vector>

#include "core/crypto.h"

namespace quorlet::output {

namespace {

using platform::VirtualKey;

// Ctrl down, key down, key up, Ctrl up. Stops at the first refused event and returns the
// count the system reported for it. Keys that may be down by then are released: a Ctrl
// left pressed would turn the user's next keystrokes into shortcuts.
std::optional<unsigned> press_with_control(platform::Keyboard& keyboard, VirtualKey key) {
  const std::pair<VirtualKey, bool> events[] = {
      {VirtualKey::Control, true}, {key, true}, {key, false}, {VirtualKey::Control, false}};
  std::vector<VirtualKey> down;
  for (const auto& [event_key, pressed] : events) {
    const unsigned sent = keyboard.send_key(event_key, pressed);
    // A stray release is harmless, a stuck key is not: a press counts as taken on any
    // count above zero, a release only on exactly one.
    if (pressed && sent > 0) down.push_back(event_key);
    if (!pressed && sent == 1) std::erase(down, event_key);
    if (sent != 1) {
      // Best effort: a release the system refuses as well cannot be helped.
      for (auto held = down.rbegin(); held != down.rend(); ++held)
        (void)keyboard.send_key(*held, false);
      return sent;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<void, PasteError> paste_text(platform::Clipboard& clipboard, platform::Keyboard& keyboard,
                                    std::string_view text) {
  if (!clipboard.write_text(text)) return PasteError{"write clipboard"};
  std::this_thread::sleep_for(PASTE_DELAY);
  if (const auto refused = press_with_control(keyboard, VirtualKey::V)) {
    return PasteError{std::string(keyboard.mechanism()) + " sent " + std::to_string(*refused) +
                          " events, expected 1",
                      true};
  }
  return {};
}

std::string capture_selection(platform::Clipboard& clipboard, platform::Keyboard& keyboard,
                              platform::Foreground& foreground,
                              std::optional<platform::WindowId> previous_window) {
  if (previous_window) {
    foreground.set_foreground_window(*previous_window);
    std::this_thread::sleep_for(FOCUS_DELAY);
  }
  auto saved = clipboard.read_text();
  const std::string sentinel = make_selection_sentinel();
  if (!clipboard.write_text(sentinel)) return {};

  std::string selection;
  if (!press_with_control(keyboard, VirtualKey::C)) {
    // The copy lands on the clipboard some time after the keystroke; an application with
    // nothing selected leaves the sentinel in place.
    const auto deadline = std::chrono::steady_clock::now() + COPY_TIMEOUT;
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(COPY_POLL_INTERVAL);
      auto current = clipboard.read_text();
      if (!current) break;
      if (*current != sentinel) {
        selection = std::move(*current);
        break;
      }
    }
  }
  // Best effort: the user's clipboard matters, but a failure here cannot be helped.
  (void)clipboard.write_text(saved ? *saved : std::string());
  return selection;
}

std::string make_selection_sentinel() {
  return "__QUORLET_SELECTION_SENTINEL_" + crypto::uuid_v4() + "__";
}

}  // namespace quorlet::output
