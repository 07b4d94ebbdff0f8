#pragma once

// Word lists that the number, time, date and money rules insert into their patterns.

#include <string_view>

namespace quorlet::cleanup::words {

inline constexpr std::string_view k_ones = "one|two|three|four|five|six|seven|eight|nine";
inline constexpr std::string_view k_tens = "twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety";
inline constexpr std::string_view k_digit_words =
    "zero|oh|one|two|three|four|five|six|seven|eight|nine";
inline constexpr std::string_view k_one_to_ten = "one|two|three|four|five|six|seven|eight|nine|ten";
inline constexpr std::string_view k_ordinal_units =
    "first|second|third|fourth|fifth|sixth|seventh|eighth|ninth";

}  // namespace quorlet::cleanup::words
