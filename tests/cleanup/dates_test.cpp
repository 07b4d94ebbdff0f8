/*
 * Pins how spoken dates become a month name and a day number, with a year where one follows. Three
 * tables feed the same test, one for each way of saying a date, and unchanged inputs mark the
 * limits.
 */
#include "cleanup/dates.h"

#include <gtest/gtest.h>

namespace quorlet::cleanup {
namespace {

struct DateCase {
  const char* input;
  const char* expected;
};

class SpokenDates : public ::testing::TestWithParam<DateCase> {};

TEST_P(SpokenDates, WritesCalendarDates) {
  EXPECT_EQ(spoken_dates(GetParam().input), GetParam().expected);
}

// Twenty and one add up to 21. The fallback to the tens word does not apply to a complete compound
// out of range: 39 is no day, so `march thirty nine` is not turned into March 30.
INSTANTIATE_TEST_SUITE_P(
    MonthThenDayWord, SpokenDates,
    ::testing::Values(DateCase{"march twenty one", "March 21"}, DateCase{"MAY five", "May 5"},
                      DateCase{"due april twenty-two.", "due April 22."},
                      DateCase{"june thirty", "June 30"},
                      DateCase{"on JANUARY eleventh", "on JANUARY eleventh"},
                      // The compound falls back to its tens word when it is not whole.
                      DateCase{"june twenty ones", "June 20 ones"},
                      DateCase{"\u017Feptember five", "September 5"},
                      DateCase{"March zero", "March zero"},
                      DateCase{"march thirty nine", "march thirty nine"}));

// Only the suffix goes; the month keeps the case it was written in.
INSTANTIATE_TEST_SUITE_P(OrdinalSuffixDropped, SpokenDates,
                         ::testing::Values(DateCase{"december 25th", "december 25"},
                                           DateCase{"by August 1st, please", "by August 1, please"},
                                           DateCase{"may 3", "may 3"}));

// The day moves behind the capitalized month and must be from 1 to 31. A year needs exactly four
// digits, so 20245 is left as following text, and a comma already before the year is not doubled.
INSTANTIATE_TEST_SUITE_P(
    DayOfMonth, SpokenDates,
    ::testing::Values(DateCase{"five of july", "July 5"},
                      DateCase{"twenty one of june 2024", "June 21, 2024"},
                      DateCase{"the fourth of JULY", "the July 4"},
                      DateCase{"25th of december, 2024", "December 25, 2024"},
                      DateCase{"3 of march 2025 ends", "March 3, 2025 ends"},
                      DateCase{"1st of may 20245", "May 1 20245"},
                      DateCase{"32nd of may", "32nd of may"}, DateCase{"0 of march", "0 of march"},
                      DateCase{"zero of march", "zero of march"},
                      DateCase{"\u0661\u0662 of march", "\u0661\u0662 of march"}));

}  // namespace
}  // namespace quorlet::cleanup
