#pragma once

#include <string>
#include <string_view>

namespace quorlet::cleanup {

// "three thirty pm" → "3:30 PM", "noon" → "12:00 PM", "seven o'clock" → "7:00".
std::string spoken_times(std::string_view text);

}  // namespace quorlet::cleanup
