/*
 * Writes spoken fractions and arithmetic with symbols, using two rule lists that are each built on
 * first use and kept. Fractions start from number words, while the operators need numbers already
 * in digits, so spoken operands must be converted before math_operators can act on them.
 */
#include "cleanup/arithmetic.h"

#include <optional>
#include <string>
#include <vector>

#include "cleanup/numbers.h"
#include "cleanup/word_lists.h"
#include "rewrite/rewrite.h"

namespace quorlet::cleanup {

namespace {

// `denominator_words` is spliced into a longer pattern, so alternatives must come in their own
// group, as in "(?:half|halves?)"; a bare "|" would split the whole pattern.
Rule fraction_rule(const char* denominator_words, const char* denominator) {
  // The callback captures this by value because the rule outlives this call.
  const std::string over = std::string("/") + denominator;
  return Rule("fractions: " + over,
              "(?i)\\b(" + std::string(words::k_ones) + ")\\s+" + denominator_words + "\\b",
              [over](const Match& m) -> std::optional<std::string> {
                // "three quarters" gives 3, then "3/4".
                const auto numerator = number_word_value(m.str(1));
                if (!numerator) return std::nullopt;
                return std::to_string(*numerator) + over;
              });
}

}  // namespace

std::string spoken_fractions(std::string_view text) {
  static const std::vector<Rule> rules = [] {
    std::vector<Rule> built;
    // "half" is the singular the plural pattern alone would miss.
    built.push_back(fraction_rule("(?:half|halves?)", "2"));
    built.push_back(fraction_rule("thirds?", "3"));
    built.push_back(fraction_rule("(?:quarters?|fourths?)", "4"));
    return built;
  }();
  return apply_rules(rules, std::string(text));
}

std::string math_operators(std::string_view text) {
  static const std::vector<Rule> rules = [] {
    // Each use adds one capture group, so the operands are $1 and $2 in each rule. Decimals stay
    // whole: "7.5 times 2" becomes "7.5 × 2".
    const std::string number = "(\\d+(?:\\.\\d+)?)";
    std::vector<Rule> built;
    // "equal" matches as well as "equals". In "2 plus 3 equals 5" this rule and the plus rule
    // together give "2 + 3 = 5".
    built.emplace_back("arithmetic: equals", "(?i)" + number + "\\s+equals?\\s+" + number,
                       "$1 = $2");
    built.emplace_back("arithmetic: divided by", "(?i)" + number + "\\s+divided\\s+by\\s+" + number,
                       "$1 ÷ $2");
    built.emplace_back("arithmetic: times", "(?i)" + number + "\\s+times\\s+" + number, "$1 × $2");
    built.emplace_back("arithmetic: plus", "(?i)" + number + "\\s+plus\\s+" + number, "$1 + $2");
    built.emplace_back("arithmetic: minus", "(?i)" + number + "\\s+minus\\s+" + number, "$1 - $2");
    return built;
  }();
  return apply_rules(rules, std::string(text));
}

}  // namespace quorlet::cleanup
