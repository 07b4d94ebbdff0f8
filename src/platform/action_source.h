#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "core/error.h"

namespace quorlet::platform {

// The five things the hotkeys do, in the order of the settings' bindings.
enum class DesktopAction { Transcribe, Translate, Hold, Notes, Ask };

// The names `quorlet --action` takes, in the order of the enum.
inline constexpr std::array<std::string_view, 5> k_action_names = {"transcribe", "translate",
                                                                   "hold", "notes", "ask"};

constexpr std::string_view action_name(DesktopAction action) {
  return k_action_names[static_cast<std::size_t>(action)];
}

constexpr std::optional<DesktopAction> action_named(std::string_view name) {
  for (std::size_t i = 0; i < k_action_names.size(); ++i) {
    if (k_action_names[i] == name) return static_cast<DesktopAction>(i);
  }
  return std::nullopt;
}

// Where the desktop, not the program, watches the keys (a Wayland compositor's shortcut
// service, a desktop's own shortcut that runs `quorlet --action NAME`), the desktop reports the
// actions themselves. A source without releases reports presses only.
class ActionSource {
 public:
  using Handler = std::function<void(DesktopAction action, bool pressed)>;

  virtual ~ActionSource() = default;
  // Delivers each action, one at a time and in order, on a thread of the source (or the UI
  // thread) until `stop`. An error when the source cannot deliver any.
  virtual Result<void> start(Handler handler) = 0;
  // Ends the delivery and returns once no handler runs any more. Safe without a start.
  virtual void stop() = 0;
  // False where the desktop reports no release (a shortcut that runs a command): hold-to-talk
  // then behaves as a toggle.
  virtual bool reports_releases() const = 0;
};

}  // namespace quorlet::platform
