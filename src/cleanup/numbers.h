#pragma once

// Spoken numbers written as digits: parsers, formatters and the rewrite steps, in the order
// the normalisation pipeline applies them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorlet::cleanup {

// "oh"/"zero" → 0, "one".."nineteen", and the tens words; anything else → none.
std::optional<std::int64_t> number_word_value(std::string_view word);
// An unsigned 32-bit decimal ("+" allowed), a number word, or tens + ones ("twenty-one").
std::optional<std::int64_t> parse_small_number(std::string_view text);
// A signed 32-bit decimal, or else a number word.
std::optional<std::int64_t> parse_int_or_word(std::string_view text);
// 1234567 → "1,234,567".
std::string format_grouped(std::uint64_t value);
// "st", "nd", "rd" or "th".
std::string_view ordinal_suffix(std::int64_t n);

std::string spoken_years(std::string_view text);
std::string spoken_digit_sequences(std::string_view text);
std::string spoken_decimals(std::string_view text);
std::string tens_with_digit(std::string_view text);
std::string compound_tens(std::string_view text);
std::string standalone_tens(std::string_view text);
std::string scale_numbers(std::string_view text);
std::string group_long_numbers(std::string_view text);
std::string spoken_ordinals(std::string_view text);
std::string negative_numbers(std::string_view text);

}  // namespace quorlet::cleanup
