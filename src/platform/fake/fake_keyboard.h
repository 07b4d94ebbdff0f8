#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace quorlet::platform {

inline std::string key_event_name(VirtualKey key, bool pressed) {
  std::string name = key == VirtualKey::Control ? "Ctrl" : key == VirtualKey::C ? "C" : "V";
  return name + (pressed ? " down" : " up");
}

// Key events recorded as "Ctrl down", "V up"…; on_accepted plays the focused application.
class FakeKeyboard : public Keyboard {
 public:
  std::optional<std::size_t> refuse_from;  // events from this index on are refused
  std::set<std::size_t> refuse_at;         // these events only are refused
  unsigned refused_count = 0;
  std::function<void(VirtualKey key, bool pressed)> on_accepted;
  std::vector<std::string>* journal = nullptr;
  std::vector<std::string> events;  // every event sent, accepted or not
  std::set<VirtualKey> held;        // keys the system sees pressed

  std::string mechanism_name = "SendInput";
  std::string_view mechanism() const override { return mechanism_name; }

  unsigned send_key(VirtualKey key, bool pressed) override {
    const std::size_t index = events.size();
    events.push_back(key_event_name(key, pressed));
    if (journal) journal->push_back(events.back());
    if ((refuse_from && index >= *refuse_from) || refuse_at.contains(index)) return refused_count;
    if (pressed) {
      held.insert(key);
    } else {
      held.erase(key);
    }
    if (on_accepted) on_accepted(key, pressed);
    return 1;
  }
};

}  // namespace quorlet::platform
