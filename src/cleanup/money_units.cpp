/*
 * Rewrites amounts and quantities with regex rules built from unit tables. Amounts in words go
 * through parse_small_number and come out as digits with a symbol in front or a suffix behind;
 * amounts already in digits are copied as written into a template. The rule lists are built once,
 * on the first call, and shared by later calls. A rule function that returns nullopt declines its
 * match.
 */
#include "cleanup/money_units.h"

#include <optional>
#include <string>
#include <vector>

#include "cleanup/numbers.h"
#include "rewrite/rewrite.h"

namespace quorlet::cleanup {

namespace {

// Covers zero to ninety-nine, with one hyphen or space inside a compound. The inner groups do not
// capture, so the words as a whole stay group 1 in the patterns built from this.
constexpr const char* k_money_words =
    "(?:zero|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|"
    "fifteen|sixteen|seventeen|eighteen|nineteen|(?:twenty|thirty|forty|fifty|sixty|seventy|"
    "eighty|ninety)(?:[- ](?:one|two|three|four|five|six|seven|eight|nine))?)";

// A unit pattern and how the quantity is written: a symbol, a suffix or a template.
struct Unit {
  // A regex fragment placed after the number; it must not capture, or it would add group numbers.
  const char* pattern;
  // Plain text in the first two tables. In the digit table it is a replacement template, where $1
  // is the number and $$ a literal dollar sign: "$$$1" turns 5 into "$5".
  const char* written;
};

// Amounts spoken in words: the symbol goes before the value.
constexpr Unit k_currencies[] = {
    {"(?:US\\s+)?dollars?", "$"},
    {"euros?", "€"},
    {"(?:GB\\s+)?pounds?", "£"},
    {"(?:Japanese\\s+)?yens?", "¥"},
};

// Quantities spoken in words: the suffix goes after the value.
constexpr Unit k_counted_units[] = {
    {"percent", "%"},      {"kilometers?", " km"}, {"kilometres?", " km"}, {"meters?", " m"},
    {"miles?", " mi"},     {"kilograms?", " kg"},  {"kilos?", " kg"},      {"gigabytes?", " GB"},
    {"megabytes?", " MB"}, {"kilobytes?", " KB"},
};

// Quantities already in digits: the unit joined to the number, spaces optional.
constexpr Unit k_digit_units[] = {
    {"(?:US\\s+)?dollars?", "$$$1"},
    {"euros?", "€$1"},
    {"(?:GB\\s+)?pounds?", "£$1"},
    {"(?:Japanese\\s+)?yens?", "¥$1"},
    {"percent", "$1%"},
    {"kilometers?", "$1 km"},
    {"kilometres?", "$1 km"},
    {"meters?", "$1 m"},
    {"metres?", "$1 m"},
    {"centimeters?", "$1 cm"},
    {"centimetres?", "$1 cm"},
    {"millimeters?", "$1 mm"},
    {"millimetres?", "$1 mm"},
    {"miles?", "$1 mi"},
    {"inches", "$1 in"},
    {"feet", "$1 ft"},
    {"yards?", "$1 yd"},
    {"kilograms?", "$1 kg"},
    {"kilos?", "$1 kg"},
    {"grams?", "$1 g"},
    {"milligrams?", "$1 mg"},
    {"ounces?", "$1 oz"},
    {"liters?", "$1 L"},
    {"litres?", "$1 L"},
    {"milliliters?", "$1 ml"},
    {"millilitres?", "$1 ml"},
    {"gallons?", "$1 gal"},
    {"degrees?\\s+celsius", "$1°C"},
    {"degrees?\\s+fahrenheit", "$1°F"},
    {"degrees?\\s+centigrade", "$1°C"},
    {"degrees?", "$1°"},
    {"gigabytes?", "$1 GB"},
    {"megabytes?", "$1 MB"},
    {"kilobytes?", "$1 KB"},
    {"terabytes?", "$1 TB"},
};

// The closing \b stops a unit from matching the start of a longer word, as "mile" in "mileage".
std::string spoken_amount_pattern(const char* unit) {
  return std::string("(?i)\\b(") + k_money_words + ")\\s+" + unit + "\\b";
}

std::vector<Rule> build_rules() {
  std::vector<Rule> rules;
  for (const auto& currency : k_currencies) {
    // The function copies this string, since the rule outlives the loop.
    const std::string symbol = currency.written;
    rules.emplace_back(std::string("spoken amount: ") + currency.pattern,
                       spoken_amount_pattern(currency.pattern),
                       [symbol](const Match& m) -> std::optional<std::string> {
                         const auto value = parse_small_number(m.str(1));
                         if (!value) return std::nullopt;
                         return symbol + std::to_string(*value);
                       });
  }
  for (const auto& unit : k_counted_units) {
    const std::string suffix = unit.written;
    rules.emplace_back(std::string("spoken quantity: ") + unit.pattern,
                       spoken_amount_pattern(unit.pattern),
                       [suffix](const Match& m) -> std::optional<std::string> {
                         const auto value = parse_small_number(m.str(1));
                         if (!value) return std::nullopt;
                         // "ten kilometers" gives "10" and " km"; the space is part of the suffix,
                         // so "five percent" becomes "5%" without one.
                         return std::to_string(*value) + suffix;
                       });
  }
  // The number is read whole, every group of a grouped number included, and never from
  // inside one: "1,000,000 dollars" is "$1,000,000", not "1,$000,000".
  for (const auto& unit : k_digit_units) {
    // No parsing takes place, so "2.50 dollars" keeps its zero as "$2.50". \b alone would allow a
    // start after a comma or point, hence the look-behind. Table order counts: the Celsius entry
    // precedes plain degrees, so "20 degrees celsius" gives "20°C" and not "20° celsius".
    rules.emplace_back(
        std::string("digit quantity: ") + unit.pattern,
        std::string("(?i)(?<!\\d[.,])\\b(\\d+(?:[.,]\\d+)*)\\s*") + unit.pattern + "\\b",
        std::string_view(unit.written));
  }
  return rules;
}

}  // namespace

std::string currency_and_units(std::string_view text) {
  static const std::vector<Rule> rules = build_rules();
  return apply_rules(rules, std::string(text));
}

std::string percentages(std::string_view text) {
  static const std::vector<Rule> rules = [] {
    std::vector<Rule> built;
    // A decimal part is taken along, so "2.5 per cent" becomes "2.5%". The space before "per" is
    // required, the one inside "per cent" is optional.
    built.emplace_back("percentages: per cent", "(?i)\\b(\\d+(?:\\.\\d+)?)\\s+per\\s?cents?\\b",
                       "$1%");
    built.emplace_back("percentages: percent", "(?i)\\b(\\d+(?:\\.\\d+)?)\\s+percent\\b", "$1%");
    return built;
  }();
  return apply_rules(rules, std::string(text));
}

}  // namespace quorlet::cleanup
