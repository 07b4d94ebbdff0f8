/*
 * Reads the system clock as a whole count of units since the epoch, dropping any fraction.
 */
#include "core/clock.h"

#include <chrono>

namespace quorlet {

namespace {
template <class Duration>
std::uint64_t since_epoch() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto count = std::chrono::duration_cast<Duration>(now).count();
  // A clock set before 1970 gives a negative count, which would wrap to a huge unsigned value.
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}
}  // namespace

std::uint64_t unix_seconds() {
  return since_epoch<std::chrono::seconds>();
}
std::uint64_t unix_millis() {
  return since_epoch<std::chrono::milliseconds>();
}

}  // namespace quorlet
