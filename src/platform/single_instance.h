#pragma once

namespace quorlet::platform {

// Keeps a second copy of the program from running. The claim lasts as long as the object, and
// the system drops it when the process ends in any way.
class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
  // True when this process now holds the claim; false when another process holds it or the
  // claim cannot be made.
  virtual bool acquire() = 0;
};

}  // namespace quorlet::platform
