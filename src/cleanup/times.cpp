/*
 * Rewrites spoken clock times as digits by running the text through one ordered list of rules. The
 * first rules turn spoken forms and phrases for the part of the day into times such as "3:30 PM";
 * the last ones tidy times already in digits, whether an earlier rule wrote them or they stood in
 * the input. Handlers read the captured words as numbers and return no text when the hour or
 * minute is out of range. The order is part of the logic, since a later rule sees the output of
 * the earlier ones.
 */
#include "cleanup/times.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cleanup/numbers.h"
#include "core/unicode.h"
#include "rewrite/rewrite.h"

namespace quorlet::cleanup {

namespace {

// These four pattern pieces hold one capturing group apiece, and the handlers count on it: the
// hour is group 1, and minutes, period or AM/PM follow in pattern order. A further group in one of
// them would shift the numbers.
constexpr const char* k_hours =
    "(\\d{1,2}|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve)";
constexpr const char* k_minutes =
    "(\\d{1,2}|fifteen|thirty|forty[- ]?five|forty|fifty|five|ten|twenty[- ]?five|twenty|"
    "thirty[- ]?five|fifty[- ]?five|oh five|oh)";
constexpr const char* k_periods = "(in the morning|in the afternoon|in the evening|at night)";
constexpr const char* k_am_pm = "(am|pm|a\\.m\\.|p\\.m\\.)";

using Value = std::optional<std::int64_t>;

std::string clock_text(std::int64_t hour, std::int64_t minute) {
  return std::to_string(hour) + ":" + (minute < 10 ? "0" : "") + std::to_string(minute);
}

// False for a missing value as well, so handlers may dereference the hour once this has passed;
// is_minute works the same way.
bool is_twelve_hour(const Value& hour) {
  return hour && *hour >= 1 && *hour <= 12;
}
bool is_minute(const Value& minute) {
  return minute && *minute < 60;
}

std::string_view period_half(std::string_view period) {
  return unicode::to_lower(period).find("morning") != std::string::npos ? "AM" : "PM";
}

// "p.m." → "PM".
std::string am_pm_word(std::string_view spoken) {
  std::string bare;
  for (char c : spoken) {
    if (c != '.') bare.push_back(c);
  }
  return unicode::to_upper(bare);
}

// A spoken hour never directly follows a colon: there it is the minutes of a written time,
// and "7:05 PM" must not become "7:5:00 PM".
std::string spoken_hour_rule(const std::string& pattern) {
  return "(?i)(?<!:)\\b" + pattern;
}

std::vector<Rule> build_rules() {
  const std::string hours = k_hours;
  const std::string minutes = k_minutes;
  const std::string periods = k_periods;
  const std::string am_pm = k_am_pm;
  std::vector<Rule> rules;
  rules.emplace_back("times: noon", "(?i)\\bnoon\\b", "12:00 PM");
  rules.emplace_back("times: midnight", "(?i)\\bmidnight\\b", "12:00 AM");
  rules.emplace_back(
      "times: written time and period", "(?i)\\b(\\d{1,2}):(\\d{2})\\s+" + periods + "\\b",
      [](const Match& m) -> std::optional<std::string> {
        const Value hour = parse_small_number(m.str(1));
        const Value minute = parse_small_number(m.str(2));
        if (!hour || *hour < 1 || *hour > 23 || !is_minute(minute)) return std::nullopt;
        // "15:30 in the afternoon" gives 15 - 12 = 3 and so "3:30 PM"; hours up to 12 pass
        // unchanged.
        const std::int64_t twelve_hour = *hour > 12 ? *hour - 12 : *hour;
        return clock_text(twelve_hour, *minute) + " " + std::string(period_half(m.str(3)));
      });
  rules.emplace_back("times: spoken hour, minutes and period",
                     spoken_hour_rule(hours + "\\s+" + minutes + "\\s+" + periods + "\\b"),
                     [](const Match& m) -> std::optional<std::string> {
                       const Value hour = parse_small_number(m.str(1));
                       const Value minute = parse_small_number(m.str(2));
                       if (!is_twelve_hour(hour) || !is_minute(minute)) return std::nullopt;
                       return clock_text(*hour, *minute) + " " + std::string(period_half(m.str(3)));
                     });
  // Has to follow the rule with minutes: run first, it would take "ten at night" out of "three ten
  // at night" and leave "three 10:00 PM".
  rules.emplace_back("times: spoken hour and period",
                     spoken_hour_rule(hours + "\\s+" + periods + "\\b"),
                     [](const Match& m) -> std::optional<std::string> {
                       const Value hour = parse_small_number(m.str(1));
                       if (!is_twelve_hour(hour)) return std::nullopt;
                       return clock_text(*hour, 0) + " " + std::string(period_half(m.str(2)));
                     });
  // The character after the AM/PM word is part of the match, so it is written back.
  rules.emplace_back("times: spoken hour, minutes and AM/PM",
                     spoken_hour_rule(hours + "\\s+" + minutes + "\\s*" + am_pm + "(\\W|$)"),
                     [](const Match& m) -> std::optional<std::string> {
                       const Value hour = parse_small_number(m.str(1));
                       const Value minute = parse_small_number(m.str(2));
                       if (!is_twelve_hour(hour) || !is_minute(minute)) return std::nullopt;
                       return clock_text(*hour, *minute) + " " + am_pm_word(m.str(3)) +
                              std::string(m.str(4));
                     });
  // The pattern ends in a captured character or the end of the text, not in a word boundary,
  // because "p.m." ends in a period and no boundary lies between that and a space. "5 p.m. today"
  // becomes "5:00 PM today", the space coming from group 3.
  rules.emplace_back(
      "times: spoken hour and AM/PM", spoken_hour_rule(hours + "\\s*" + am_pm + "(\\W|$)"),
      [](const Match& m) -> std::optional<std::string> {
        const Value hour = parse_small_number(m.str(1));
        if (!is_twelve_hour(hour)) return std::nullopt;
        return clock_text(*hour, 0) + " " + am_pm_word(m.str(2)) + std::string(m.str(3));
      });
  // No half of the day is known here, so none is written; in "seven o'clock pm" the PM spelling
  // rule below picks up the rest and gives "7:00 PM".
  rules.emplace_back("times: o'clock", spoken_hour_rule(hours + "\\s+o'?clock\\b"),
                     [](const Match& m) -> std::optional<std::string> {
                       const Value hour = parse_small_number(m.str(1));
                       if (!is_twelve_hour(hour)) return std::nullopt;
                       return clock_text(*hour, 0);
                     });
  rules.emplace_back("times: AM spelling", "(?i)(\\d{1,2}:\\d{2})\\s*(a\\.m\\.|am)(\\W|$)",
                     "$1 AM$3");
  rules.emplace_back("times: PM spelling", "(?i)(\\d{1,2}:\\d{2})\\s*(p\\.m\\.|pm)(\\W|$)",
                     "$1 PM$3");
  // Matches upper case only, so it relies on the two spelling rules above: "07:05 pm" becomes
  // "07:05 PM" and then "7:05 PM". A time without AM/PM keeps its zero.
  rules.emplace_back("times: leading zero", "\\b0(\\d:\\d{2}\\s*(?:AM|PM))", "$1");
  // A period phrase after an explicit AM/PM says nothing more.
  rules.emplace_back("times: in the morning",
                     "(?i)(\\d{1,2}:\\d{2}\\s*AM)\\.?\\s+in the morning\\b", "$1");
  rules.emplace_back("times: in the afternoon",
                     "(?i)(\\d{1,2}:\\d{2}\\s*PM)\\.?\\s+in the afternoon\\b", "$1");
  rules.emplace_back("times: in the evening",
                     "(?i)(\\d{1,2}:\\d{2}\\s*PM)\\.?\\s+in the evening\\b", "$1");
  rules.emplace_back("times: at night", "(?i)(\\d{1,2}:\\d{2}\\s*PM)\\.?\\s+at night\\b", "$1");
  return rules;
}

}  // namespace

std::string spoken_times(std::string_view text) {
  static const std::vector<Rule> rules = build_rules();
  return apply_rules(rules, std::string(text));
}

}  // namespace quorlet::cleanup
