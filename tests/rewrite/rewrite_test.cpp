#include "rewrite/rewrite.h"

#include <gtest/gtest.h>

#include <string>

#include "support/log_capture.h"
#include "support/log_lines.h"

namespace quorlet {
namespace {

struct TemplateCase {
  const char* pattern;
  const char* replacement;
  const char* input;
  const char* expected;
};

class TemplateRule : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(TemplateRule, ReplacesEveryMatchLeftToRight) {
  const auto& c = GetParam();
  EXPECT_EQ(Rule("template", c.pattern, c.replacement).apply(c.input), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Semantics, TemplateRule,
    ::testing::Values(
        // Replaced text is not searched again and matches do not overlap.
        TemplateCase{"aa", "a", "aaaaa", "aaa"}, TemplateCase{"x", "xx", "xax", "xxaxx"},
        // Leftmost-first alternation: the first alternative that matches wins.
        TemplateCase{"\\b(?:one|one two)\\b", "#", "one two", "# two"},
        // Templates: group, absent group, dollar escapes, a lone dollar.
        TemplateCase{"(\\d+) (dollars)", "$$$1", "20 dollars", "$20"},
        TemplateCase{"a(b)?c", "[$1]", "ac abc", "[] [b]"}, TemplateCase{"(x)", "$", "x", "$"},
        TemplateCase{"(x)", "$a$1", "x", "$ax"},
        // Unicode-aware classes.
        TemplateCase{"\\d", "D", "1٣", "DD"},
        TemplateCase{"\\bcafé\\b", "X", "un café noir", "un X noir"},
        TemplateCase{"\\w+", "W", "naïve 東京", "W W"},
        TemplateCase{"\\s+", "_", "a\u3000b\u00a0c", "a_b_c"},
        // (?i) is Unicode case-insensitive; "." stops at a line feed.
        TemplateCase{"(?i)straße", "S", "STRAßE", "S"},
        TemplateCase{"(?i)émile", "E", "ÉMILE", "E"},
        TemplateCase{"a.c", "_", "a\nc abc", "a\nc _"},
        // Without (?m), "$" is only the end of the text; with it, every line end.
        TemplateCase{"x$", "Y", "x\nx", "x\nY"}, TemplateCase{"(?m)x$", "Y", "x\nx", "Y\nY"},
        TemplateCase{"(?m)^a", "B", "a\na", "B\nB"},
        // Empty matches advance one character at a time.
        TemplateCase{"x*", "-", "ab", "-a-b-"},
        TemplateCase{"\\p{Han}", "H", "用iPhone拍", "HiPhoneH"}));

TEST(ComputedRule, RefusalLeavesTheMatchUnchanged) {
  Rule even("halve even numbers", "\\d+", [](const Match& m) -> std::optional<std::string> {
    const int value = std::stoi(std::string(m.whole()));
    if (value % 2 != 0) return std::nullopt;
    std::string halved = "<";
    halved += std::to_string(value / 2);
    halved += '>';
    return halved;
  });
  EXPECT_EQ(even.apply("4 7 10"), "<2> 7 <5>");
}

TEST(ComputedRule, AbsentGroupsAreDistinguishedFromEmptyOnes) {
  Rule rule("group presence", "a(b*)(c)?", [](const Match& m) -> std::optional<std::string> {
    return std::string(m.group(1) ? "1" : "-") + (m.group(2) ? "2" : "-") +
           (m.group(7) ? "7" : "-");
  });
  EXPECT_EQ(rule.apply("a ac"), "1-- 12-");
}

TEST(Rule, AnEngineFailureIsLoggedOnceAndLeavesTheTextAsTheRuleLeftIt) {
  testing::LogCapture log("warn");
  // The nested repetition backtracks exponentially at the run of "a" before the "!" stops
  // it, until the engine gives up at its match limit.
  const Rule runaway("runaway", "x|(?:a+)+b", "y");
  const std::string run(40, 'a');
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(runaway.apply("x x " + run + "! b x"), "y y " + run + "! b x");
  }
  const std::string captured = log.text();
  EXPECT_TRUE(testing::has_log_line(captured, log::k_lib, "runaway")) << captured;
  EXPECT_TRUE(testing::has_log_line(captured, log::k_lib, "match limit")) << captured;
  EXPECT_EQ(captured.find("runaway"), captured.rfind("runaway")) << captured;
  EXPECT_EQ(captured.find(run), std::string::npos) << "the text stays out of the log";
}

TEST(Regex, InvalidUtf8NeverMatches) {
  const std::string broken = "abc\xff";
  EXPECT_FALSE(Regex("abc", "abc").is_match(broken));
  EXPECT_EQ(Rule("abc", "abc", "x").apply(broken), broken);
}

TEST(Regex, ReportsCompileErrors) {
  EXPECT_FALSE(Regex::compile_error("(a|b)").has_value());
  EXPECT_TRUE(Regex::compile_error("(a|b").has_value());
}

TEST(RegexDeathTest, InvalidPatternIsFatal) {
  EXPECT_DEATH(Regex("unclosed", "(unclosed"), "invalid rewrite pattern");
}

}  // namespace
}  // namespace quorlet
