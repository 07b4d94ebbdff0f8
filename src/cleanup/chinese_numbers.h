#pragma once

// Chinese numerals and magnitudes written as digits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorlet::cleanup {

// "零"/"〇" → 0, "一".."九" (and "两" → 2); anything else → none.
std::optional<std::int64_t> chinese_digit_value(char32_t c);

std::string chinese_tens_with_digit(std::string_view text);
std::string chinese_numbers(std::string_view text);

}  // namespace quorlet::cleanup
