#include "cleanup/chinese_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "cleanup/number_helpers.h"
#include "cleanup/numbers.h"
#include "core/unicode.h"
#include "rewrite/rewrite.h"

namespace quorlet::cleanup {

namespace {

using Replacement = std::optional<std::string>;

// One ASCII digit; "\d" also matches other scripts' digits, which are left alone.
std::optional<std::int64_t> ascii_digit(std::string_view text) {
  if (text.size() != 1 || !all_ascii_digits(text)) return std::nullopt;
  return text.front() - '0';
}

std::optional<std::int64_t> first_chinese_digit(std::string_view text) {
  std::size_t pos = 0;
  return chinese_digit_value(unicode::decode_next(text, pos));
}

// An amount as matched by "\d+(?:\.\d+)?"; absent counts as 0. Other scripts' digits are
// refused. from_chars is used because it ignores the process locale's decimal separator.
std::optional<double> parse_amount(std::optional<std::string_view> text) {
  if (!text) return 0.0;
  const std::size_t dot = text->find('.');
  const std::string_view whole = text->substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view("0") : text->substr(dot + 1);
  if (!all_ascii_digits(whole) || !all_ascii_digits(fraction)) return std::nullopt;
  double value = 0;
  const auto [end, ec] =
      std::from_chars(text->data(), text->data() + text->size(), value, std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range) {
    // Too large, or a fraction too small to tell from zero.
    return whole.find_first_not_of('0') == std::string_view::npos
               ? 0.0
               : std::numeric_limits<double>::infinity();
  }
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

// Rounds halves away from zero and saturates at the top of the 64-bit range (amounts are
// never negative), written with separators.
Replacement grouped_amount(std::optional<double> a, double a_unit, std::optional<double> b,
                           double b_unit, std::optional<double> c) {
  if (!a || !b || !c) return std::nullopt;
  const double rounded = std::round(*a * a_unit + *b * b_unit + *c);
  // 2^63 is exact as a double; anything at or above it does not fit.
  constexpr double k_limit = 9223372036854775808.0;
  const std::uint64_t value = rounded < k_limit
                                  ? static_cast<std::uint64_t>(rounded)
                                  : std::uint64_t{std::numeric_limits<std::int64_t>::max()};
  return format_grouped(value);
}

// Evaluates a numeral of digits and the units 十百千万亿, or refuses.
Replacement chinese_numeral(std::string_view numeral) {
  std::int64_t total = 0;
  std::int64_t section = 0;
  std::int64_t digit = 0;
  bool unit_seen = false;
  bool digit_seen = false;
  for (std::size_t pos = 0; pos < numeral.size();) {
    const char32_t c = unicode::decode_next(numeral, pos);
    if (const auto value = chinese_digit_value(c)) {
      digit_seen = true;
      // 零 only marks a gap ("一百零五"); it does not reset the pending digit.
      if (*value != 0) digit = *value;
      continue;
    }
    unit_seen = true;
    std::optional<std::int64_t> next_total = total;
    std::optional<std::int64_t> next_section = 0;
    switch (c) {
      case U'十':
        next_section = checked_add(section, std::max<std::int64_t>(digit, 1) * 10);
        break;
      case U'百':
        next_section = checked_add(section, std::max<std::int64_t>(digit, 1) * 100);
        break;
      case U'千':
        next_section = checked_add(section, std::max<std::int64_t>(digit, 1) * 1000);
        break;
      case U'万': {
        const auto pending = checked_add(section, digit);
        const auto scaled = pending ? checked_mul(*pending, 10'000) : std::nullopt;
        next_total = scaled ? checked_add(total, *scaled) : std::nullopt;
        break;
      }
      case U'亿': {
        const auto pending = checked_add(section, digit);
        const auto with_total = pending ? checked_add(total, *pending) : std::nullopt;
        next_total = with_total ? checked_mul(*with_total, 100'000'000) : std::nullopt;
        break;
      }
      default:
        return std::nullopt;
    }
    // Beyond the 64-bit range the numeral is left as spoken.
    if (!next_total || !next_section) return std::nullopt;
    total = *next_total;
    section = *next_section;
    digit = 0;
  }
  // Digits alone are a digit string ("二零二四").
  if (!unit_seen) return std::nullopt;
  const auto pending = checked_add(section, digit);
  const auto value = pending ? checked_add(total, *pending) : std::nullopt;
  if (!value) return std::nullopt;
  // 万 and 亿 without any digit ("万岁") would read as 0, which was never said.
  if (*value == 0 && !digit_seen) return std::nullopt;
  return std::to_string(*value);
}

}  // namespace

std::optional<std::int64_t> chinese_digit_value(char32_t c) {
  switch (c) {
    case U'零':
    case U'〇':
      return 0;
    case U'一':
      return 1;
    case U'二':
    case U'两':
      return 2;
    case U'三':
      return 3;
    case U'四':
      return 4;
    case U'五':
      return 5;
    case U'六':
      return 6;
    case U'七':
      return 7;
    case U'八':
      return 8;
    case U'九':
      return 9;
    default:
      return std::nullopt;
  }
}

std::string chinese_tens_with_digit(std::string_view text) {
  static const std::vector<Rule> rules = [] {
    const auto tens_plus_digit = [](const Match& m) -> Replacement {
      const auto tens = first_chinese_digit(m.str(1));
      const auto digit = ascii_digit(m.str(2));
      if (!tens || !digit) return std::nullopt;
      return std::to_string(*tens * 10 + *digit);
    };
    std::vector<Rule> r;
    r.emplace_back("Chinese numbers: round tens and a digit",
                   R"((二十|三十|四十|五十|六十|七十|八十|九十)\s*(\d))", tens_plus_digit);
    r.emplace_back("Chinese numbers: tens and a digit",
                   R"((一|二|三|四|五|六|七|八|九)\s*十\s*(\d))", tens_plus_digit);
    return r;
  }();
  return apply_rules(rules, std::string(text));
}

std::string chinese_numbers(std::string_view text) {
  static const std::vector<Rule> rules = [] {
    std::vector<Rule> r;
    // "3亿5000万": what follows 亿 counts in 万 whether or not 万 is said.
    r.emplace_back("Chinese numbers: 亿",
                   R"((\d+(?:\.\d+)?)\s*亿(?:零?(\d+(?:\.\d+)?))?\s*(?:万)?(?:零?(\d+))?)",
                   [](const Match& m) -> Replacement {
                     return grouped_amount(parse_amount(m.group(1)), 1e8, parse_amount(m.group(2)),
                                           1e4, parse_amount(m.group(3)));
                   });
    r.emplace_back("Chinese numbers: 万", R"((\d+(?:\.\d+)?)\s*万(?:零?(\d+))?)",
                   [](const Match& m) -> Replacement {
                     return grouped_amount(parse_amount(m.group(1)), 1e4, parse_amount(m.group(2)),
                                           1, 0.0);
                   });
    r.emplace_back("Chinese numbers: 千", R"((\d+(?:\.\d+)?)\s*千(?:零?(\d+))?)",
                   [](const Match& m) -> Replacement {
                     return grouped_amount(parse_amount(m.group(1)), 1e3, parse_amount(m.group(2)),
                                           1, 0.0);
                   });
    r.emplace_back("Chinese numbers: numerals", "[零〇一二两三四五六七八九十百千万亿]+",
                   [](const Match& m) { return chinese_numeral(m.whole()); });
    return r;
  }();
  return apply_rules(rules, std::string(text));
}

}  // namespace quorlet::cleanup
