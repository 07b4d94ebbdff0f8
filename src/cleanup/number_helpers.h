#pragma once

// Small helpers the number rules share.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorlet::cleanup {

// Non-empty and ASCII digits only: "\d" also matches other scripts' digits, which the
// rules leave alone rather than misread.
inline bool all_ascii_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

inline std::optional<std::int64_t> checked_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

inline std::optional<std::int64_t> checked_mul(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}

}  // namespace quorlet::cleanup
