#include "rewrite/literal_prefilter.h"

#include <gtest/gtest.h>

#include "rewrite/text_index.h"

namespace quorlet {
namespace {

struct AnalysisCase {
  const char* pattern;
  std::vector<std::string> any_of;  // empty: no prefilter
  bool caseless = false;
};

class LiteralAnalysis : public ::testing::TestWithParam<AnalysisCase> {};

TEST_P(LiteralAnalysis, FindsOnlyMandatoryLiterals) {
  const auto& c = GetParam();
  const auto prefilter = literal_prefilter(c.pattern);
  if (c.any_of.empty()) {
    EXPECT_FALSE(prefilter.has_value()) << prefilter->any_of.front();
    return;
  }
  ASSERT_TRUE(prefilter.has_value());
  EXPECT_EQ(prefilter->any_of, c.any_of);
  EXPECT_EQ(prefilter->caseless, c.caseless);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, LiteralAnalysis,
    ::testing::Values(
        AnalysisCase{"(?i)\\b(\\d+)\\s*(?:US\\s+)?dollars?\\b", {"dollar"}, true},
        AnalysisCase{"(?i)\\b(?:twenty|thirty)\\b", {"twenty", "thirty"}, true},
        // The longest of several mandatory literals wins.
        AnalysisCase{"\\d+\\s+degrees?\\s+celsius", {"celsius"}},
        // Escaped punctuation is literal; a class, "." and an optional group are not.
        AnalysisCase{"(\\d{1,2}:\\d{2})\\s*(a\\.m\\.|am)", {"a.m.", "am"}},
        AnalysisCase{"a.c", {"a"}}, AnalysisCase{"x(?:abc)?y", {"x"}},
        AnalysisCase{"(?:abc)+", {"abc"}}, AnalysisCase{"[abc]+", {}},
        // An alternative without a literal makes the whole group optional for the filter.
        AnalysisCase{"(\\d{1,2}|one|two)", {}},
        AnalysisCase{"(\\d{1,2}|one)\\s+(in the morning|at night)", {"in the morning", "at night"}},
        AnalysisCase{"ab|cd", {"ab", "cd"}}, AnalysisCase{"ab|\\d", {}},
        // Quantifiers: "s?" drops the s, "{0,3}" drops the character, "{2,}" keeps it.
        AnalysisCase{"cats?", {"cat"}}, AnalysisCase{"ab{0,3}", {"a"}},
        AnalysisCase{",{2,}", {","}},
        // Look-around consumes nothing.
        AnalysisCase{"(?<!\\d[.,])\\bkm\\b", {"km"}}, AnalysisCase{"(?=abc)\\d", {}},
        // Under (?i), characters outside ASCII are left to the engine; without it they count.
        AnalysisCase{"(?i)straße", {"stra"}, true}, AnalysisCase{"，{2,}", {"，"}},
        // Inline options after the start are not followed.
        AnalysisCase{"ab(?i)cd", {}}, AnalysisCase{"(?m)^x$", {"x"}}));

TEST(LiteralPrefilter, RulesOutOnlyTextsWithoutTheLiteral) {
  const auto dollars = literal_prefilter("(?i)\\b(\\d+)\\s*dollars?\\b");
  ASSERT_TRUE(dollars);
  struct Case {
    const char* text;
    bool may_match;
  };
  const Case cases[] = {
      {"5 DOLLARS", true},
      {"5 dollar", true},
      {"5 euros", false},
      {"", false},
      // A long s folds to "s" under (?i): the engine must decide.
      {"5 euro\xC5\xBF", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dollars->might_match(c.text), c.may_match) << c.text;
    const TextIndex index(c.text);
    EXPECT_EQ(dollars->might_match(c.text, &index), c.may_match) << c.text;
  }
}

TEST(TextIndex, KnowsPairsKindAndGrowsWithInsertions) {
  TextIndex index("the dollar");
  EXPECT_TRUE(index.may_contain("DOLLAR"));
  EXPECT_FALSE(index.may_contain("euro"));
  EXPECT_EQ(index.kind(), unicode::Utf8Kind::ascii);
  index.add(" €5 euro");
  EXPECT_TRUE(index.may_contain("euro"));
  EXPECT_EQ(index.kind(), unicode::Utf8Kind::multibyte);
  EXPECT_EQ(TextIndex("\xff").kind(), unicode::Utf8Kind::invalid);
}

}  // namespace
}  // namespace quorlet
