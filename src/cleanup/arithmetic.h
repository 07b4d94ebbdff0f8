#pragma once

#include <string>
#include <string_view>

namespace quorlet::cleanup {

// "two thirds" → "2/3".
std::string spoken_fractions(std::string_view text);
// "10 divided by 2" → "10 ÷ 2".
std::string math_operators(std::string_view text);

}  // namespace quorlet::cleanup
