#pragma once

// The overlay events a fake shell has recorded, as the overlay page receives them.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/fake/fake_shell.h"

namespace quorlet::testing {

// The payloads, in order.
inline std::vector<std::string> overlay_events(const platform::FakeShell& shell) {
  const std::string prefix = "emit overlay overlay ";
  std::vector<std::string> events;
  for (const auto& call : shell.calls()) {
    if (call.starts_with(prefix)) events.push_back(call.substr(prefix.size()));
  }
  return events;
}

// Each payload's "state".
inline std::vector<std::string> overlay_states(const platform::FakeShell& shell) {
  std::vector<std::string> states;
  for (const auto& event : overlay_events(shell)) {
    states.push_back(nlohmann::json::parse(event).at("state").get<std::string>());
  }
  return states;
}

inline std::string last_overlay_event(const platform::FakeShell& shell) {
  const auto events = overlay_events(shell);
  return events.empty() ? std::string() : events.back();
}

}  // namespace quorlet::testing
