#pragma once

#include "core/error.h"
#include "platform/action_source.h"

namespace quorlet::platform {

// Keeps a second copy of the program from running. The claim lasts as long as the object, and
// the system drops it when the process ends in any way.
class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
  // True when this process now holds the claim; false when another process holds it or the
  // claim cannot be made.
  virtual bool acquire() = 0;
  // From a later start: hands `action` to the process that holds the claim. An error when none
  // holds it, when it did not take the action, or when the system form has no channel for it.
  virtual Result<void> hand_over(DesktopAction action) = 0;
  // Once this process holds the claim: the actions later starts hand over, presses only. None
  // where the system form has no channel.
  virtual ActionSource* handed_over_actions() = 0;
};

}  // namespace quorlet::platform
