#pragma once

#include <string>
#include <string_view>

namespace quorlet::cleanup {

// "twenty five dollars" → "$25", "5 kilometers" → "5 km".
std::string currency_and_units(std::string_view text);
// "5 per cent" → "5%".
std::string percentages(std::string_view text);

}  // namespace quorlet::cleanup
