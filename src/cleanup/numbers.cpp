/*
 * Turns spoken numbers into digits through independent passes, each with a regex that finds
 * candidates and, in most cases, a function that computes the new text. Such a function returns
 * nullopt to decline a match when a word is unknown, a digit is not ASCII or a value does not fit.
 * Words are looked up by number_word_value, digits are read by parse_decimal, and large results go
 * through format_grouped. The passes read each other's output, so their order matters:
 * spoken_years has to see "nineteen ninety-five" before compound_tens makes it "nineteen 95", and
 * compound_tens has to come before standalone_tens.
 */
#include "cleanup/numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

#include "cleanup/number_helpers.h"
#include "cleanup/word_lists.h"
#include "core/unicode.h"
#include "rewrite/rewrite.h"

namespace quorlet::cleanup {

namespace {

using Replacement = std::optional<std::string>;

// One optional sign, then ASCII digits only, within the range of Int. Groups matched by
// "\d" may hold other scripts' digits; those are refused here rather than misread.
template <class Int>
std::optional<Int> parse_decimal(std::string_view text) {
  // A minus sign is stripped only for signed types, so parse_decimal<std::uint32_t>("-5") fails
  // the digit check below, while "+5" reads as 5.
  std::string_view digits = text;
  if (!digits.empty() &&
      (digits.front() == '+' || (std::is_signed_v<Int> && digits.front() == '-'))) {
    digits.remove_prefix(1);
  }
  // This also refuses empty text and a lone sign, so text.front() below has a character to read.
  if (!all_ascii_digits(digits)) return std::nullopt;
  // from_chars reads a "-" but not a "+".
  const std::string_view number = text.front() == '+' ? digits : text;
  Int value{};
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // A value outside the range of Int sets ec, so it is refused and not cut down to fit.
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

// Puts each list, in order, where the pattern says "{}".
std::string with_lists(std::string_view pattern, std::initializer_list<std::string_view> lists) {
  std::string out;
  auto list = lists.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Only an empty pair of braces is a placeholder, so quantifiers such as "{1,3}" pass through.
    // Inserted lists are not scanned again, and once the lists run out a further "{}" is copied as
    // it stands.
    if (list != lists.end() && pattern.substr(i, 2) == "{}") {
      out.append(*list++);
      // Skips the closing brace; the loop header steps over the opening one.
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

// The 1-based position of `word` (any case) in a "|"-separated list.
std::optional<std::int64_t> position_in(std::string_view list, std::string_view word) {
  // Only the word is lowered, so the list has to be in lower case already. For
  // "first|second|third", "Third" gives 3. Callers use the position as a value, so the list order
  // carries meaning.
  const std::string lower = unicode::to_lower(word);
  std::int64_t position = 1;
  for (std::size_t start = 0;; ++position) {
    const std::size_t bar = list.find('|', start);
    // For the last entry bar is npos, and substr cuts the huge length down to what is left.
    if (list.substr(start, bar - start) == lower) return position;
    if (bar == std::string_view::npos) return std::nullopt;
    start = bar + 1;
  }
}

// Hundred and thousand have rules of their own and give nullopt here.
std::optional<std::int64_t> scale_value(std::string_view word) {
  const std::string lower = unicode::to_lower(word);
  if (lower == "million") return 1'000'000;
  if (lower == "billion") return 1'000'000'000;
  if (lower == "trillion") return 1'000'000'000'000;
  return std::nullopt;
}

// "\d{1,3}" or a digit word.
std::string small_group() {
  // The outer parentheses capture, so each use takes one group number. A pattern with two small
  // groups and a scale word therefore reads the scale from group 3.
  return with_lists(R"((\d{1,3}|{}))", {words::k_ones});
}

// A count after "hundred" or "thousand": digits, or a word up to ninety.
std::string count_alternatives() {
  // Has no parentheses of its own; a caller has to wrap it in a group, or the alternatives would
  // split the whole pattern. Nine digits at most stay within the 32-bit range that
  // parse_int_or_word reads.
  return with_lists(
      R"(\d{1,9}|{}|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|)"
      R"(nineteen|twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety)",
      {words::k_ones});
}

// A round number followed by a smaller one that fits in its trailing zeros ("300 25",
// "2000 and five") is one number.
Replacement join_round_number(std::string_view round, std::optional<std::int64_t> smaller) {
  // Fails for digits beyond 64 bits, and smaller is empty when the caller could not read the
  // second number; both leave the text alone.
  const auto base = parse_decimal<std::int64_t>(round);
  if (!base || !smaller) return std::nullopt;
  // For "300" the last non-zero digit is at 0, so zeros is 3 - 0 - 1 = 2 and limit becomes 100: 25
  // fits and gives "325", while 125 is refused. A string of zeros counts in full.
  const std::size_t last_non_zero = round.find_last_not_of('0');
  const std::size_t zeros =
      last_non_zero == std::string_view::npos ? round.size() : round.size() - last_non_zero - 1;
  // The smaller number has at most nine digits, so ten or more zeros always leave room.
  if (zeros < 10) {
    std::int64_t limit = 1;
    for (std::size_t i = 0; i < zeros; ++i)
      limit *= 10;
    if (*smaller >= limit) return std::nullopt;
  }
  const auto sum = checked_add(*base, *smaller);
  if (!sum) return std::nullopt;
  // The cast keeps the value because the patterns that lead here accept no sign, so neither part
  // is negative.
  return format_grouped(static_cast<std::uint64_t>(*sum));
}

}  // namespace

// Knows single words from zero to nineteen and the round tens. Digits, compounds such as "twenty
// five" and scale words give nullopt, which callers use to tell words from digits.
std::optional<std::int64_t> number_word_value(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, std::int64_t>, 29> k_values = {{
      {"oh", 0},        {"zero", 0},     {"one", 1},      {"two", 2},        {"three", 3},
      {"four", 4},      {"five", 5},     {"six", 6},      {"seven", 7},      {"eight", 8},
      {"nine", 9},      {"ten", 10},     {"eleven", 11},  {"twelve", 12},    {"thirteen", 13},
      {"fourteen", 14}, {"fifteen", 15}, {"sixteen", 16}, {"seventeen", 17}, {"eighteen", 18},
      {"nineteen", 19}, {"twenty", 20},  {"thirty", 30},  {"forty", 40},     {"fifty", 50},
      {"sixty", 60},    {"seventy", 70}, {"eighty", 80},  {"ninety", 90},
  }};
  // No lower-casing shrinks a longer text into one of these words; skip the case mapping.
  if (word.empty() || word.size() > 16) return std::nullopt;
  const std::string lower = unicode::to_lower(word);
  for (const auto& [name, value] : k_values) {
    if (name == lower) return value;
  }
  return std::nullopt;
}

// Reads digits, one number word, or a ten followed by a one, joined by a hyphen or white space.
// Anything else, "one hundred" included, gives nullopt.
std::optional<std::int64_t> parse_small_number(std::string_view text) {
  if (auto value = parse_decimal<std::uint32_t>(text)) return *value;
  std::string lower = unicode::to_lower(text);
  // Makes "twenty-five" and "twenty five" the same for the split below.
  std::replace(lower.begin(), lower.end(), '-', ' ');
  if (auto value = number_word_value(lower)) return value;
  std::vector<std::string_view> parts;
  // The parts are views into lower, so it must not change from here on.
  const std::string_view rest = lower;
  for (std::size_t i = 0; i < rest.size();) {
    std::size_t next = i;
    if (unicode::is_white_space(unicode::decode_next(rest, next))) {
      i = next;
      continue;
    }
    std::size_t end = i;
    while (end < rest.size()) {
      std::size_t after = end;
      if (unicode::is_white_space(unicode::decode_next(rest, after))) break;
      end = after;
    }
    parts.push_back(rest.substr(i, end - i));
    i = end;
  }
  if (parts.size() != 2) return std::nullopt;
  const auto tens = number_word_value(parts[0]);
  const auto ones = number_word_value(parts[1]);
  // "twenty five" gives 20 + 5 = 25. "five twenty" fails because 5 is not a multiple of ten, and
  // "twenty ten" because 10 is above 9.
  if (tens && ones && *tens % 10 == 0 && *ones <= 9) return *tens + *ones;
  return std::nullopt;
}

// Digits are limited to 32 bits. A larger run such as "3000000000" fails there, is no number word
// either, and so gives nullopt.
std::optional<std::int64_t> parse_int_or_word(std::string_view text) {
  if (auto value = parse_decimal<std::int32_t>(text)) return *value;
  return number_word_value(text);
}

std::string format_grouped(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three. For 1234567 that is
    // at i = 1 (6 left) and i = 4 (3 left), giving "1,234,567"; i > 0 keeps "123" from starting
    // with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string_view ordinal_suffix(std::int64_t n) {
  // The teens are tested on the last two digits before the last digit is looked at: 111 gives 11
  // and "th", while 21 gives 21, then 1 and "st".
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

std::string spoken_years(std::string_view text) {
  static const std::vector<Rule> rules = [] {
    // The patterns let only "nineteen" or "twenty" through, so any word but the first means 2000.
    const auto century = [](std::string_view word) -> std::int64_t {
      return unicode::equals_ignore_ascii_case(word, "nineteen") ? 1900 : 2000;
    };
    std::vector<Rule> r;
    r.emplace_back("years: nineteen ninety-five",
                   with_lists(R"((?i)\b(nineteen|twenty)[\s-]({})(?:[\s-]({}))?\b)",
                              {words::k_tens, words::k_ones}),
                   [century](const Match& m) -> Replacement {
                     const auto tens = number_word_value(m.str(2));
                     // A missing third group counts as 0 and not as a failure: "nineteen ninety"
                     // gives 1900 + 90 + 0 = 1990, and "twenty twenty-four" gives 2000 + 20 + 4 =
                     // 2024.
                     const auto ones = m.group(3) ? number_word_value(*m.group(3)) : 0;
                     if (!tens || !ones) return std::nullopt;
                     return std::to_string(century(m.str(1)) + *tens + *ones);
                   });
    // Here "oh" lies outside the groups, so group 2 is the last digit: "nineteen oh five" gives
    // 1900 + 5 = 1905. Years are written without grouping commas.
    r.emplace_back("years: nineteen oh five",
                   with_lists(R"((?i)\b(nineteen|twenty)[\s-]oh[\s-]({})\b)", {words::k_ones}),
                   [century](const Match& m) -> Replacement {
                     const auto ones = number_word_value(m.str(2));
                     if (!ones) return std::nullopt;
                     return std::to_string(century(m.str(1)) + *ones);
                   });
    return r;
  }();
  return apply_rules(rules, std::string(text));
}

std::string spoken_digit_sequences(std::string_view text) {
  // A match needs a digit word followed by at least two more pieces, each a digit word or up to
  // four digits. Since it starts with a word, a list already in digits such as "1, 2, 3" is not
  // joined.
  static const Rule rule("digit sequences",
                         with_lists(R"((?i)\b(?:{})(?:[\s,.\-]+{}){2,}\b)",
                                    {words::k_digit_words,
                                     with_lists(R"((?:(?:{})|\d{1,4}))", {words::k_digit_words})}),
                         [](const Match& m) -> Replacement {
                           std::string digits;
                           const std::string_view sequence = m.whole();
                           // Runs while start <= size, because the last piece ends at size and
                           // start then moves one past it, which ends the loop.
                           for (std::size_t start = 0; start <= sequence.size();) {
                             const std::size_t end =
                                 std::min(sequence.find_first_of(" \t,.-", start), sequence.size());
                             const std::string_view piece = sequence.substr(start, end - start);
                             // Two separators in a row, as in "five, five", leave an empty piece
                             // between them.
                             if (!piece.empty()) {
                               if (const auto value = number_word_value(piece)) {
                                 // Values are joined as text and not added up, so "five 55 1234"
                                 // becomes "5551234" and a zero in front survives.
                                 digits += std::to_string(*value);
                               } else if (all_ascii_digits(piece)) {
                                 digits += piece;
                               } else {
                                 // One unreadable piece declines the whole match, so a sequence is
                                 // not left half converted. A line break is not a split mark here,
                                 // so words joined by one end up in such a piece.
                                 return std::nullopt;
                               }
                             }
                             start = end + 1;
                           }
                           return digits;
                         });
  return rule.apply(text);
}

std::string spoken_decimals(std::string_view text) {
  // The fraction is a single digit or word: "three point five" becomes "3.5", while "3 point 14"
  // does not match, because \b cannot fall between the 1 and the 4.
  static const Rule rule(
      "decimals",
      with_lists(R"((?i)\b(\d+|{})\s+point\s+(\d|{})\b)", {words::k_ones, words::k_ones}),
      [](const Match& m) -> Replacement {
        const auto whole = parse_int_or_word(m.str(1));
        const auto fraction = parse_int_or_word(m.str(2));
        // The whole part may have any number of digits in the pattern, so one beyond 32 bits is
        // declined here.
        if (!whole || !fraction) return std::nullopt;
        return std::to_string(*whole) + "." + std::to_string(*fraction);
      });
  return rule.apply(text);
}

std::string tens_with_digit(std::string_view text) {
  // Handles a ten in words and a one in digits: "twenty 5" or "twenty-5" gives 20 + 5 = 25. The \b
  // after the digit keeps "twenty 50" from matching.
  static const Rule rule("tens and a digit",
                         with_lists(R"((?i)\b({})[-\s]+(\d)\b)", {words::k_tens}),
                         [](const Match& m) -> Replacement {
                           const auto tens = number_word_value(m.str(1));
                           const auto digit = parse_decimal<std::int64_t>(m.str(2));
                           if (!tens || !digit) return std::nullopt;
                           return std::to_string(*tens + *digit);
                         });
  return rule.apply(text);
}

std::string compound_tens(std::string_view text) {
  // Allows exactly one separator. Has to run before standalone_tens, which would turn "twenty
  // five" into "20 five" and leave nothing for this rule to match.
  static const Rule rule("compound tens",
                         with_lists(R"((?i)\b({})[\s-]({})\b)", {words::k_tens, words::k_ones}),
                         [](const Match& m) -> Replacement {
                           const auto tens = number_word_value(m.str(1));
                           const auto ones = number_word_value(m.str(2));
                           if (!tens || !ones) return std::nullopt;
                           return std::to_string(*tens + *ones);
                         });
  return rule.apply(text);
}

std::string standalone_tens(std::string_view text) {
  // One rule per word, as each has its own fixed replacement. The \b on both sides keeps "ten"
  // from matching inside "often".
  static const std::vector<Rule> rules = [] {
    static constexpr std::array<std::pair<std::string_view, int>, 18> k_words = {{
        {"twenty", 20},
        {"thirty", 30},
        {"forty", 40},
        {"fifty", 50},
        {"sixty", 60},
        {"seventy", 70},
        {"eighty", 80},
        {"ninety", 90},
        {"ten", 10},
        {"eleven", 11},
        {"twelve", 12},
        {"thirteen", 13},
        {"fourteen", 14},
        {"fifteen", 15},
        {"sixteen", 16},
        {"seventeen", 17},
        {"eighteen", 18},
        {"nineteen", 19},
    }};
    std::vector<Rule> r;
    for (const auto& [word, value] : k_words) {
      r.emplace_back("standalone tens: " + std::string(word), with_lists(R"((?i)\b{}\b)", {word}),
                     std::to_string(value));
    }
    return r;
  }();
  return apply_rules(rules, std::string(text));
}

std::string scale_numbers(std::string_view text) {
  // The order of the rules matters, since later ones read what earlier ones wrote. In "two
  // thousand five hundred" the hundred rule first gives "two thousand 500", which the thousand
  // rule turns into "2,500". In the same way "two hundred thousand" goes through "200 thousand" to
  // "200,000".
  static const std::vector<Rule> rules = [] {
    const std::string small = small_group();
    const std::string count = count_alternatives();
    std::vector<Rule> r;
    // "2 . 5 Million"
    r.emplace_back("scales: spaced decimal point",
                   with_lists(R"((?i)\b{}\s*\.\s*(\d+)\s+(million|billion|trillion)\b)", {small}),
                   [](const Match& m) -> Replacement {
                     const auto whole = parse_int_or_word(m.str(1));
                     if (!whole) return std::nullopt;
                     // The fraction is copied as text, so "2 . 05 Million" keeps its zero as "2.05
                     // million". The spaces around the point are optional, so "2.5 Million" also
                     // gets its scale word lowered here.
                     return std::to_string(*whole) + "." + std::string(m.str(2)) + " " +
                            unicode::to_lower(m.str(3));
                   });
    // "3 point 50 million"; a written fraction keeps its leading zeros ("2 point 05").
    r.emplace_back(
        "scales: spoken decimal point",
        with_lists(R"((?i)\b{}\s+point\s+{}\s+(million|billion|trillion)\b)", {small, small}),
        [](const Match& m) -> Replacement {
          const auto whole = parse_int_or_word(m.str(1));
          const auto fraction = parse_int_or_word(m.str(2));
          if (!whole || !fraction) return std::nullopt;
          // A fraction in words has no digits to copy, so its value is written: "three point five
          // million" becomes "3.5 million".
          const std::string fraction_text =
              all_ascii_digits(m.str(2)) ? std::string(m.str(2)) : std::to_string(*fraction);
          return std::to_string(*whole) + "." + fraction_text + " " + unicode::to_lower(m.str(3));
        });
    // "five hundred and 2"
    r.emplace_back(
        "scales: hundred and the rest",
        with_lists(R"((?i)\b({})\s+hundred\s+(?:and\s+)?({})\b)", {words::k_ones, count}),
        [](const Match& m) -> Replacement {
          const auto hundreds = number_word_value(m.str(1));
          const auto rest = parse_int_or_word(m.str(2));
          if (!hundreds || !rest) return std::nullopt;
          // Has to come before the plain hundred rule, or "five hundred twenty" would become "500
          // twenty", which no later rule here joins. Here it gives 5 * 100 + 20 = 520.
          return std::to_string(*hundreds * 100 + *rest);
        });
    r.emplace_back("scales: hundred", with_lists(R"((?i)\b({})\s+hundred\b)", {words::k_ones}),
                   [](const Match& m) -> Replacement {
                     // The pattern allows only a word before "hundred", so the word lookup is
                     // enough.
                     const auto hundreds = number_word_value(m.str(1));
                     if (!hundreds) return std::nullopt;
                     return std::to_string(*hundreds * 100);
                   });
    // "two thousand 500"
    r.emplace_back("scales: thousand and the rest",
                   with_lists(R"((?i)\b{}\s+thousand\s+(?:and\s+)?({})\b)", {small, count}),
                   [](const Match& m) -> Replacement {
                     const auto thousands = parse_int_or_word(m.str(1));
                     const auto rest = parse_int_or_word(m.str(2));
                     if (!thousands || !rest) return std::nullopt;
                     // "two thousand 500" gives 2 * 1000 + 500, written "2,500". With at most
                     // three digits before "thousand" and nine after it the sum fits easily, so it
                     // needs no overflow check.
                     return format_grouped(static_cast<std::uint64_t>(*thousands * 1000 + *rest));
                   });
    // Reached by thousands with no readable rest, such as "five thousand people", which becomes
    // "5,000 people".
    r.emplace_back("scales: thousand", with_lists(R"((?i)\b{}\s+thousand\b)", {small}),
                   [](const Match& m) -> Replacement {
                     const auto thousands = parse_int_or_word(m.str(1));
                     if (!thousands) return std::nullopt;
                     return format_grouped(static_cast<std::uint64_t>(*thousands * 1000));
                   });
    // "2 million 500"
    r.emplace_back("scales: million and the rest",
                   R"((?i)\b(\d+)\s+(million|billion|trillion)\s+(?:and\s+)?(\d{1,9})\b)",
                   [](const Match& m) -> Replacement {
                     const auto count = parse_decimal<std::int64_t>(m.str(1));
                     const auto scale = scale_value(m.str(2));
                     const auto rest = parse_decimal<std::int64_t>(m.str(3));
                     if (!count || !scale || !rest) return std::nullopt;
                     // The count has no digit limit, so both steps are checked. "2 million 500"
                     // gives 2,000,500, while 10000000 trillion would be 10^19, above the 64-bit
                     // limit of about 9.2 * 10^18, and is left as text.
                     const auto scaled = checked_mul(*count, *scale);
                     const auto total = scaled ? checked_add(*scaled, *rest) : std::nullopt;
                     if (!total) return std::nullopt;
                     return format_grouped(static_cast<std::uint64_t>(*total));
                   });
    // "five million"; digits before a scale word stay as they are.
    r.emplace_back("scales: million",
                   with_lists(R"((?i)\b{}\s+(million|billion|trillion)\b)", {small}),
                   [](const Match& m) -> Replacement {
                     // The pattern also matches digits, but the lookup knows only words, so "5
                     // Million" is declined and keeps its capital.
                     const auto count = number_word_value(m.str(1));
                     if (!count) return std::nullopt;
                     return std::to_string(*count) + " " + unicode::to_lower(m.str(2));
                   });
    // "300 25", "2000 and 5"
    r.emplace_back("scales: round number and digits", R"(\b(\d+0+)\s+(?:and\s+)?(\d{1,9})\b)",
                   [](const Match& m) -> Replacement {
                     // The first number must end in a zero. The second is checked against its
                     // trailing zeros by join_round_number, so "300 125" stays two numbers.
                     return join_round_number(m.str(1), parse_decimal<std::int64_t>(m.str(2)));
                   });
    // "100 and five"
    r.emplace_back(
        "scales: round number and a word",
        with_lists(R"((?i)\b(\d+0+)\s+and\s+({}|ten|eleven|twelve|thirteen|fourteen|fifteen|)"
                   R"(sixteen|seventeen|eighteen|nineteen)\b)",
                   {words::k_ones}),
        [](const Match& m) -> Replacement {
          // Needs "and" between the two, unlike the digit rule above: "100 and five" becomes
          // "105", while "100 five" is left alone.
          return join_round_number(m.str(1), number_word_value(m.str(2)));
        });
    return r;
  }();
  return apply_rules(rules, std::string(text));
}

std::string group_long_numbers(std::string_view text) {
  // "12345" becomes "12,345". Shorter runs do not match, and \b on both sides makes the rule take
  // a run of digits whole.
  static const Rule rule("digit grouping", R"(\b(\d{4,})\b)", [](const Match& m) -> Replacement {
    const std::string_view digits = m.str(1);
    // Leading zeros (codes) and long runs (phone numbers) are not amounts; four-digit
    // runs in this range are years.
    if (digits.front() == '0' || digits.size() > 10) return std::nullopt;
    // Ten digits fit in 64 bits, so a failure here comes from digits of another script.
    const auto value = parse_decimal<std::int64_t>(digits);
    if (!value) return std::nullopt;
    // Both ends are included: "1700" and "2099" stay as they are, while "1699" becomes "1,699" and
    // "2100" becomes "2,100".
    if (digits.size() == 4 && *value >= 1700 && *value <= 2099) return std::nullopt;
    return format_grouped(static_cast<std::uint64_t>(*value));
  });
  return rule.apply(text);
}

std::string spoken_ordinals(std::string_view text) {
  static const std::vector<Rule> rules = [] {
    static constexpr std::array<std::pair<std::string_view, int>, 29> k_words = {{
        {"first", 1},         {"second", 2},      {"third", 3},       {"fourth", 4},
        {"fifth", 5},         {"sixth", 6},       {"seventh", 7},     {"eighth", 8},
        {"ninth", 9},         {"tenth", 10},      {"eleventh", 11},   {"twelfth", 12},
        {"thirteenth", 13},   {"fourteenth", 14}, {"fifteenth", 15},  {"sixteenth", 16},
        {"seventeenth", 17},  {"eighteenth", 18}, {"nineteenth", 19}, {"twentieth", 20},
        {"thirtieth", 30},    {"fortieth", 40},   {"fiftieth", 50},   {"sixtieth", 60},
        {"seventieth", 70},   {"eightieth", 80},  {"ninetieth", 90},  {"hundredth", 100},
        {"thousandth", 1000},
    }};
    std::vector<Rule> r;
    // The compound rule goes first, or the single-word rules would turn "twenty first" into
    // "twenty 1st".
    r.emplace_back("ordinals: compound",
                   with_lists(R"((?i)\b({})[-\s]({})\b)", {words::k_tens, words::k_ordinal_units}),
                   [](const Match& m) -> Replacement {
                     const auto tens = number_word_value(m.str(1));
                     // The position in the list serves as the value of the unit, so the entries
                     // have to stay in counting order from one.
                     const auto unit = position_in(words::k_ordinal_units, m.str(2));
                     if (!tens || !unit) return std::nullopt;
                     const std::int64_t n = *tens + *unit;
                     // The suffix is chosen from the sum and not from the unit: 20 + 1 = 21 gives
                     // "21st".
                     return std::to_string(n) + std::string(ordinal_suffix(n));
                   });
    // The replacement text is worked out once, when the rules are built; 1000 ends in 00 and so
    // gives "1000th", without a comma.
    for (const auto& [word, n] : k_words) {
      r.emplace_back("ordinals: " + std::string(word), with_lists(R"((?i)\b{}\b)", {word}),
                     std::to_string(n) + std::string(ordinal_suffix(n)));
    }
    return r;
  }();
  return apply_rules(rules, std::string(text));
}

namespace {
// Built by appending: GCC 12 warns falsely on `"-" + std::string(...)` at -O3.
std::string negated(std::string_view digits) {
  std::string out;
  out.reserve(digits.size() + 1);
  out.push_back('-');
  out.append(digits);
  return out;
}
}  // namespace

std::string negative_numbers(std::string_view text) {
  static const Rule rule(
      "negative numbers",
      with_lists(R"((?i)\bnegative\s+(\d+(?:\.\d+)?|{})\b)", {words::k_one_to_ten}),
      [](const Match& m) -> Replacement {
        const std::string_view number = m.str(1);
        // Words are tried first, so "negative five" becomes "-5"; what gets past this line is in
        // digits.
        if (const auto word = number_word_value(number)) return negated(std::to_string(*word));
        const std::size_t dot = number.find('.');
        const std::string_view whole = number.substr(0, dot);
        // A number without a point gets the fraction "0", so "5" and "5.0" take the same path
        // below.
        const std::string_view fraction =
            dot == std::string_view::npos ? std::string_view("0") : number.substr(dot + 1);
        if (!all_ascii_digits(whole) || !all_ascii_digits(fraction)) return std::nullopt;
        // Decided on the digits, not a binary float, so no length of number is misread.
        if (fraction.find_first_not_of('0') != std::string_view::npos) {
          // Copied as written, so "negative 5.50" becomes "-5.50" with its last zero.
          return negated(number);
        }
        // Drops a zero fraction and leading zeros: "negative 007.0" becomes "-7". A whole part of
        // zeros has no first non-zero digit, and substr would throw on npos, so a single "0" is
        // used.
        const std::size_t first = whole.find_first_not_of('0');
        return negated(first == std::string_view::npos ? std::string_view("0")
                                                       : whole.substr(first));
      });
  return rule.apply(text);
}

}  // namespace quorlet::cleanup
