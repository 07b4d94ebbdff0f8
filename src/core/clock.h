#pragma once

#include <cstdint>

namespace quorlet {

// Whole seconds since 1970 (UTC), as stored in the data files.
std::uint64_t unix_seconds();
// Milliseconds since 1970 (UTC), as sent to pages.
std::uint64_t unix_millis();

}  // namespace quorlet
