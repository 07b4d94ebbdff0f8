/*
 * Rewrites spoken dates as month, day and, where one was said, year. Four rules cover the month
 * before the day and the day before "of" and the month, each with the day in words or in digits.
 * They are built on the first call and reused; the callbacks share day_of_month, which refuses
 * numbers that cannot be a day.
 */
#include "cleanup/dates.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cleanup/numbers.h"
#include "core/unicode.h"
#include "rewrite/rewrite.h"

namespace quorlet::cleanup {

namespace {

// The rules wrap this list and the day list in their own capture groups. Neither list may capture
// anything itself, or the group numbers read by the callbacks would shift.
constexpr const char* k_months =
    "January|February|March|April|May|June|July|August|September|October|November|December";
// Compound day words come first so "twenty one" is one day, not "twenty" and a stray "one".
constexpr const char* k_days =
    "(?:twenty|thirty)[- ](?:one|two|three|four|five|six|seven|eight|nine)|"
    "zero|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|"
    "fifteen|sixteen|seventeen|eighteen|nineteen|twenty|thirty";

// "MARCH" → "March".
std::string capitalised(std::string_view word) {
  // decode_next moves `rest` past the first character, however many bytes it takes, so the split
  // never falls inside one.
  std::size_t rest = 0;
  const char32_t first = unicode::decode_next(word, rest);
  return unicode::to_upper(first) + unicode::to_lower(word.substr(rest));
}

std::optional<std::int64_t> day_of_month(std::string_view spoken) {
  const auto day = parse_small_number(spoken);
  // "zero" and "thirty five" both fit the day pattern but are refused here. The limit is 31
  // whatever the month.
  if (!day || *day < 1 || *day > 31) return std::nullopt;
  return day;
}

// "{month} {day}" or, with a year, "{month} {day}, {year}".
std::optional<std::string> day_of_month_date(const Match& m) {
  // The groups are day, month and optional year, the reverse of the written order: "five of may
  // 2024" gives "May 5, 2024".
  const auto day = day_of_month(m.str(1));
  if (!day) return std::nullopt;
  std::string date = capitalised(m.str(2)) + " " + std::to_string(*day);
  if (const auto year = m.group(3)) date += ", " + std::string(*year);
  return date;
}

std::vector<Rule> build_rules() {
  const std::string months = k_months;
  const std::string days = k_days;
  // The closing \b stops a longer number from being cut to a year: in "3rd of june 20245" the year
  // part matches nothing and only "June 3" is rewritten.
  const std::string year = "(?:,?\\s*(\\d{4}))?\\b";
  std::vector<Rule> rules;
  rules.emplace_back("dates: month and spoken day", "(?i)\\b(" + months + ")\\s+(" + days + ")\\b",
                     [](const Match& m) -> std::optional<std::string> {
                       const auto day = day_of_month(m.str(2));
                       if (!day) return std::nullopt;
                       return capitalised(m.str(1)) + " " + std::to_string(*day);
                     });
  // The suffix is required, so a date already written as "March 21" does not match. The month
  // keeps the case it had.
  rules.emplace_back("dates: month and ordinal day",
                     "(?i)\\b(" + months + ")\\s+(\\d{1,2})(?:st|nd|rd|th)\\b", "$1 $2");
  // The optional suffix catches ordinals made from a listed word: "sixth of june" is read as "six"
  // + "th" and becomes "June 6".
  rules.emplace_back("dates: spoken day of month",
                     "(?i)\\b(" + days + ")(?:st|nd|rd|th)?\\s+of\\s+(" + months + ")" + year,
                     day_of_month_date);
  rules.emplace_back("dates: day of month",
                     "(?i)\\b(\\d{1,2})(?:st|nd|rd|th)?\\s+of\\s+(" + months + ")" + year,
                     day_of_month_date);
  return rules;
}

}  // namespace

std::string spoken_dates(std::string_view text) {
  static const std::vector<Rule> rules = build_rules();
  return apply_rules(rules, std::string(text));
}

}  // namespace quorlet::cleanup
