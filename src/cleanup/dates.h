#pragma once

#include <string>
#include <string_view>

namespace quorlet::cleanup {

// "march twenty one" → "March 21", "25th of december, 2024" → "December 25, 2024".
std::string spoken_dates(std::string_view text);

}  // namespace quorlet::cleanup
