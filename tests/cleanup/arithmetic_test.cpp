/*
 * Pins the rewriting of spoken fractions and of operator words between numbers. Every case
 * compares the whole output, so the unchanged inputs mark where the rules stop.
 */
#include "cleanup/arithmetic.h"

#include <gtest/gtest.h>

namespace quorlet::cleanup {
namespace {

struct ArithmeticCase {
  const char* input;
  const char* expected;
};

class SpokenFractions : public ::testing::TestWithParam<ArithmeticCase> {};

TEST_P(SpokenFractions, WritesFractions) {
  EXPECT_EQ(spoken_fractions(GetParam().input), GetParam().expected);
}

// Case is ignored, and `quarters` and `fourths` both give the denominator 4. The numerator `ten`
// is not taken, so that phrase stays whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpokenFractions,
    ::testing::Values(ArithmeticCase{"one half", "1/2"}, ArithmeticCase{"five halves", "5/2"},
                      ArithmeticCase{"Two Thirds of it", "2/3 of it"},
                      ArithmeticCase{"three quarters", "3/4"},
                      ArithmeticCase{"three fourths", "3/4"},
                      ArithmeticCase{"ten thirds", "ten thirds"},
                      // Case folding lets "ſ" match "s", but it is not a number word.
                      ArithmeticCase{"\u017Feven thirds", "\u017Feven thirds"}));

class MathOperators : public ::testing::TestWithParam<ArithmeticCase> {};

TEST_P(MathOperators, WritesOperatorSigns) {
  EXPECT_EQ(math_operators(GetParam().input), GetParam().expected);
}

// An operator word is replaced only between numbers written in digits, which keeps `3 times a day`
// intact. Operators can be chained: in `3 Plus 4 equals 7` the 4 is the right operand of one and
// the left operand of the next.
INSTANTIATE_TEST_SUITE_P(Cases, MathOperators,
                         ::testing::Values(ArithmeticCase{"10 divided by 2", "10 ÷ 2"},
                                           ArithmeticCase{"2.5 times 4", "2.5 × 4"},
                                           ArithmeticCase{"3 Plus 4 equals 7", "3 + 4 = 7"},
                                           ArithmeticCase{"9 minus 3", "9 - 3"},
                                           ArithmeticCase{"1 equal 1", "1 = 1"},
                                           ArithmeticCase{"five plus three", "five plus three"},
                                           ArithmeticCase{"3 times a day", "3 times a day"}));

}  // namespace
}  // namespace quorlet::cleanup
