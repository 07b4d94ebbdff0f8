/*
 * Runs clean_answer over a table of answers and compares each result with the plain text expected,
 * in which links, addresses and citations are reduced.
 */
#include "ask/answer.h"

#include <gtest/gtest.h>

namespace quorlet::ask {
namespace {

struct AnswerCase {
  const char* name;
  const char* answer;
  const char* cleaned;
};

class CleanAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(CleanAnswer, LeavesPlainText) {
  EXPECT_EQ(clean_answer(GetParam().answer), GetParam().cleaned);
}

// A link keeps only its label, and the space before a removed citation stays, hence "See the docs
// .". In "BracketWithoutLinkBeforeALink" the label begins at the first opening bracket and runs on
// to the "](" of the later link, so "x] then [y" is what remains. Brackets count as a citation
// only if they are closed and hold nothing but digits.
INSTANTIATE_TEST_SUITE_P(
    Answers, CleanAnswer,
    ::testing::Values(AnswerCase{"LinkCitationAndFullStop",
                                 "See [the docs](https://example.org/docs) [1].", "See the docs ."},
                      AnswerCase{"ParagraphsBecomeOneLine", "  First part.\n\nSecond part.  ",
                                 "First part. Second part."},
                      AnswerCase{"BareAddressesAnyCase",
                                 "Look at HTTPS://Example.org or http://x.y now", "Look at or now"},
                      AnswerCase{"OnlyDigitCitationsGo", "a[12] b[] c[x1] d[3", "a b[] c[x1] d[3"},
                      AnswerCase{"UnclosedLinkStays", "see [this](there", "see [this](there"},
                      AnswerCase{"TwoLinks", "[a](u) and [b](v)", "a and b"},
                      AnswerCase{"BracketWithoutLinkBeforeALink", "[x] then [y](z)", "x] then [y"},
                      AnswerCase{"Empty", "   ", ""}));

}  // namespace
}  // namespace quorlet::ask
