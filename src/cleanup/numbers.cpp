#include "cleanup/numbers.h"

#include <array>
#include <charconv>
#include <vector>

#include "core/unicode.h"

namespace quorlet::cleanup {

namespace {

// Rust-style integer parsing: an optional sign, then ASCII digits only, within range.
template <class Int>
std::optional<Int> parse_decimal(std::string_view text, bool allow_minus) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '+' || (allow_minus && text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::string digits = negative ? "-" + std::string(text) : std::string(text);
  Int value{};
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int64_t> number_word_value(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, std::int64_t>, 30> k_values = {{
      {"oh", 0},        {"zero", 0},      {"one", 1},        {"two", 2},        {"three", 3},
      {"four", 4},      {"five", 5},      {"six", 6},        {"seven", 7},      {"eight", 8},
      {"nine", 9},      {"ten", 10},      {"eleven", 11},    {"twelve", 12},    {"thirteen", 13},
      {"fourteen", 14}, {"fifteen", 15},  {"sixteen", 16},   {"seventeen", 17}, {"eighteen", 18},
      {"nineteen", 19}, {"twenty", 20},   {"thirty", 30},    {"forty", 40},     {"fifty", 50},
      {"sixty", 60},    {"seventy", 70},  {"eighty", 80},    {"ninety", 90},    {"", -1},
  }};
  if (word.empty() || word.size() > 16) return std::nullopt;
  const std::string lower = unicode::to_lower(word);
  for (const auto& [name, value] : k_values) {
    if (!name.empty() && name == lower) return value;
  }
  return std::nullopt;
}

std::optional<std::int64_t> parse_small_number(std::string_view text) {
  if (auto value = parse_decimal<std::uint32_t>(text, false)) return *value;
  std::string lower = unicode::to_lower(text);
  for (char& c : lower) {
    if (c == '-') c = ' ';
  }
  if (auto value = number_word_value(lower)) return value;
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < lower.size();) {
    std::size_t next = i;
    if (unicode::is_white_space(unicode::decode_next(lower, next))) {
      i = next;
      continue;
    }
    std::size_t end = i;
    while (end < lower.size()) {
      std::size_t after = end;
      if (unicode::is_white_space(unicode::decode_next(lower, after))) break;
      end = after;
    }
    parts.emplace_back(lower.substr(i, end - i));
    i = end;
  }
  if (parts.size() != 2) return std::nullopt;
  const auto tens = number_word_value(parts[0]);
  const auto ones = number_word_value(parts[1]);
  if (tens && ones && *tens % 10 == 0 && *ones <= 9) return *tens + *ones;
  return std::nullopt;
}

std::optional<std::int64_t> parse_int_or_word(std::string_view text) {
  if (auto value = parse_decimal<std::int32_t>(text, true)) return *value;
  return number_word_value(text);
}

std::string format_grouped(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string_view ordinal_suffix(std::int64_t n) {
  const std::int64_t last_two = n % 100;
  if (last_two == 11 || last_two == 12 || last_two == 13) return "th";
  switch (n % 10) {
    case 1:
      return "st";
    case 2:
      return "nd";
    case 3:
      return "rd";
    default:
      return "th";
  }
}

}  // namespace quorlet::cleanup
