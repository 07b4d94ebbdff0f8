#pragma once

#include <functional>
#include <string>

#include "core/error.h"

namespace quorlet::platform {

// One key going down or up anywhere on the desktop, named by the hotkey key vocabulary
// ("KeyA", "Num1", "F6", "ControlLeft", "AltGr", "Unknown(…)").
struct KeyEvent {
  std::string name;
  bool pressed = false;

  bool operator==(const KeyEvent&) const = default;
};

// Every key press and release of the whole desktop, observed and never taken away from the
// application that has the focus.
class KeySource {
 public:
  using Handler = std::function<void(const KeyEvent& event)>;

  virtual ~KeySource() = default;
  // Delivers each event to `handler`, one at a time and in order, on a thread of the source
  // until `stop`; while the handler runs, later events wait. An error when the source cannot
  // watch the keyboard.
  virtual Result<void> start(Handler handler) = 0;
  // Ends the delivery and returns once no handler runs any more. Safe without a start.
  virtual void stop() = 0;
};

}  // namespace quorlet::platform
