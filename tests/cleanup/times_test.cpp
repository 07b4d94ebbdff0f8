/*
 * Checks how spoken and loosely written clock times become the form "7:30 PM", by calling
 * spoken_times directly instead of the whole cleanup pipeline. Each case is an input and the exact
 * text expected back, and one parameterised test compares the two for every group below. Since no
 * other cleanup step runs, the words around a time must come back unchanged, without capitals
 * added. Many cases expect their own input: they guard against a rule that matches too much.
 */
#include "cleanup/times.h"

#include <gtest/gtest.h>

namespace quorlet::cleanup {
namespace {

// One input with its exact result. Equal strings mean that the text must be left alone.
struct TimeCase {
  const char* input;
  const char* expected;
};

class SpokenTimes : public ::testing::TestWithParam<TimeCase> {};

TEST_P(SpokenTimes, WritesClockTimes) {
  EXPECT_EQ(spoken_times(GetParam().input), GetParam().expected);
}

// The words match in either case, but only as whole words: "afternoon" ends in "noon" and must not
// change.
INSTANTIATE_TEST_SUITE_P(NoonAndMidnight, SpokenTimes,
                         ::testing::Values(TimeCase{"lunch at noon", "lunch at 12:00 PM"},
                                           TimeCase{"before Midnight", "before 12:00 AM"},
                                           TimeCase{"this afternoon", "this afternoon"}));

// The phrase decides between AM and PM and is then dropped. A 24-hour value is brought down first,
// so 19:30 becomes 19 - 12 = 7, "7:30 PM". "oh five" gives the minutes 05, and an hour spoken
// alone gets ":00".
INSTANTIATE_TEST_SUITE_P(PeriodPhrases, SpokenTimes,
                         ::testing::Values(TimeCase{"7:45 in the evening", "7:45 PM"},
                                           TimeCase{"19:30 in the evening", "7:30 PM"},
                                           TimeCase{"seven thirty in the evening", "7:30 PM"},
                                           TimeCase{"six oh five in the morning", "6:05 AM"},
                                           TimeCase{"twelve fifteen at night", "12:15 PM"},
                                           TimeCase{"nine forty-five In The Morning", "9:45 AM"},
                                           TimeCase{"seven in the morning", "7:00 AM"},
                                           TimeCase{"eleven at night", "11:00 PM"}));

// A marker may be attached, spaced or dotted. The periods inside "p.m." belong to the marker and
// go, while the one after a plain "pm" ends the sentence and stays. "five amazing" shows that "am"
// counts only as a whole word. With "o'clock" nothing tells morning from evening, so "7:00" gets
// no marker.
INSTANTIATE_TEST_SUITE_P(
    AmPmWords, SpokenTimes,
    ::testing::Values(TimeCase{"three thirty pm", "3:30 PM"},
                      TimeCase{"at three thirty pm.", "at 3:30 PM."},
                      TimeCase{"three forty-five p.m. sharp", "3:45 PM sharp"},
                      TimeCase{"4 20 am, then", "4:20 AM, then"}, TimeCase{"5pm", "5:00 PM"},
                      TimeCase{"ten a.m. sharp", "10:00 AM sharp"}, TimeCase{"one AM", "1:00 AM"},
                      TimeCase{"five amazing ideas", "five amazing ideas"},
                      TimeCase{"seven o'clock", "7:00"}, TimeCase{"seven oclock", "7:00"}));

// The minutes of a written time are never read again as a spoken hour.
INSTANTIATE_TEST_SUITE_P(MinutesStayMinutes, SpokenTimes,
                         ::testing::Values(TimeCase{"seven oh five in the evening", "7:05 PM"},
                                           TimeCase{"three oh five pm", "3:05 PM"},
                                           TimeCase{"12:10 in the afternoon", "12:10 PM"},
                                           TimeCase{"10:10 am", "10:10 AM"},
                                           TimeCase{"9:12pm", "9:12 PM"},
                                           TimeCase{"0:05 in the morning", "0:05 in the morning"},
                                           TimeCase{"24:07 o'clock", "24:07 o'clock"}));

// Times already in digits lose a leading zero and get a spaced, upper-case marker. A period phrase
// that only repeats the marker is dropped, along with a period in between, as in "9:00 PM. at
// night". "eight am in the morning" needs both rewrites: the hour becomes "8:00 AM", and the
// phrase goes.
INSTANTIATE_TEST_SUITE_P(
    WrittenTimesTidied, SpokenTimes,
    ::testing::Values(TimeCase{"3:30pm", "3:30 PM"}, TimeCase{"10:15 a.m.", "10:15 AM"},
                      TimeCase{"07:30 PM", "7:30 PM"}, TimeCase{"07:30pm", "7:30 PM"},
                      TimeCase{"7:00 AM in the morning", "7:00 AM"},
                      TimeCase{"eight am in the morning", "8:00 AM"},
                      TimeCase{"9:00 PM. at night", "9:00 PM"},
                      TimeCase{"4:00 PM in the afternoon", "4:00 PM"},
                      TimeCase{"6:00 PM in the evening", "6:00 PM"},
                      // A period phrase that contradicts AM/PM is kept.
                      TimeCase{"7:00 PM in the morning", "7:00 PM in the morning"}));

// Impossible times, and digits the parser cannot read, stay as they were spoken.
INSTANTIATE_TEST_SUITE_P(
    LeftAsSpoken, SpokenTimes,
    ::testing::Values(TimeCase{"13 thirty pm", "13 thirty pm"},
                      TimeCase{"seven sixty in the evening", "seven sixty in the evening"},
                      TimeCase{"seven 60 in the evening", "seven 60 in the evening"},
                      TimeCase{"24:00 in the morning", "24:00 in the morning"},
                      TimeCase{"0:30 in the morning", "0:30 in the morning"},
                      TimeCase{"7:60 in the evening", "7:60 in the evening"},
                      TimeCase{"13 o'clock", "13 o'clock"}, TimeCase{"0pm", "0pm"},
                      TimeCase{"\u0663:\u0663\u0660 in the evening",
                               "\u0663:\u0663\u0660 in the evening"},
                      TimeCase{"\u0663pm", "\u0663pm"}, TimeCase{"\xff noon", "\xff noon"}));

}  // namespace
}  // namespace quorlet::cleanup
