#pragma once

#include <chrono>

namespace quorlet::platform {

// How long the portal's forms wait for the desktop portal.
struct PortalTimeouts {
  // One method call: the portal answers at once or not at all.
  std::chrono::milliseconds call{5000};
  // A request that may show a dialog and wait for the person.
  std::chrono::milliseconds dialog{std::chrono::minutes(2)};
};

}  // namespace quorlet::platform
