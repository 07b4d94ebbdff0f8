/*
 * Checks number handling at two levels: helpers that parse or format a single number, and steps
 * that take a whole text and return it with spoken numbers as digits. The steps share one
 * signature, as do the parsers, so two table runners serve nearly the whole suite. Each step is
 * called alone, and no test feeds one step's output into another. Some rows mark where one step
 * declines what another accepts, so a wider match in one can take text away from its neighbour.
 */
#include "cleanup/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace quorlet::cleanup {
namespace {

// The views point at string literals, which live as long as the program, so cases can be copied
// freely.
struct RewriteCase {
  std::string_view input;
  std::string_view expected;
};

using Step = std::string (*)(std::string_view);

// EXPECT_EQ does not stop the test, so the remaining rows still run after a failure. The failure
// is reported at a line inside this helper, which is why the input is streamed: it is what tells
// the rows apart.
void expect_rewrites(Step step, std::initializer_list<RewriteCase> cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(step(c.input), c.expected) << "input: " << c.input;
  }
}

// An empty optional means "not a number" and differs from 0. The 64-bit type leaves room for the
// unsigned 32-bit limit used in the rows below.
struct ParseCase {
  std::string_view input;
  std::optional<std::int64_t> expected;
};

using Parser = std::optional<std::int64_t> (*)(std::string_view);

void expect_parses(Parser parser, std::initializer_list<ParseCase> cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(parser(c.input), c.expected) << "input: " << c.input;
  }
}

// One word at a time, from zero to nineteen and then the tens. "oh" and "Zero" both give 0, so a
// caller has to test whether there is a value rather than whether it is nonzero. Digits and scale
// words such as "hundred" are refused.
TEST(NumberWordValue, ReadsSingleWordsInAnyCase) {
  expect_parses(number_word_value, {
                                       {"oh", 0},
                                       {"Zero", 0},
                                       {"nine", 9},
                                       {"TEN", 10},
                                       {"nineteen", 19},
                                       {"Ninety", 90},
                                       {"twenty one", std::nullopt},
                                       {"hundred", std::nullopt},
                                       {"5", std::nullopt},
                                       {"", std::nullopt},
                                       {"\xff", std::nullopt},
                                   });
}

// Digits must fit an unsigned 32-bit number: 4294967295 passes and one more is refused. One plus
// sign is allowed, a minus is not. For words, a tens word takes a ones word after it, so "thirty
// zero" is 30 + 0, while "twenty ten" is refused because ten is no ones word. A leading "oh" is
// accepted, but "one two" is not.
TEST(ParseSmallNumber, ReadsDigitsWordsAndTensWithOnes) {
  expect_parses(parse_small_number, {
                                        {"7", 7},
                                        {"+7", 7},
                                        {"007", 7},
                                        {"4294967295", 4294967295},
                                        {"4294967296", std::nullopt},
                                        {"-7", std::nullopt},
                                        {"+", std::nullopt},
                                        {"+-7", std::nullopt},
                                        {" 7", std::nullopt},
                                        {"٣", std::nullopt},
                                        {"twelve", 12},
                                        {"twenty-one", 21},
                                        {"Twenty One", 21},
                                        {"twenty  one", 21},
                                        {"oh five", 5},
                                        {"thirty zero", 30},
                                        {"twenty ten", std::nullopt},
                                        {"one two", std::nullopt},
                                        {"twenty one two", std::nullopt},
                                        {"-", std::nullopt},
                                        {"", std::nullopt},
                                    });
}

// Differs from parse_small_number in two ways: a minus is accepted, with limits of signed 32 bits,
// and only single words are read, so "twenty one" is refused here but gives 21 there.
TEST(ParseIntOrWord, ReadsSigned32BitNumbersOrWords) {
  expect_parses(parse_int_or_word, {
                                       {"-12", -12},
                                       {"+12", 12},
                                       {"2147483647", 2147483647},
                                       {"2147483648", std::nullopt},
                                       {"-2147483648", -2147483648},
                                       {"Seven", 7},
                                       {"twenty one", std::nullopt},
                                       {"١٢", std::nullopt},
                                   });
}

TEST(FormatGrouped, SeparatesThousands) {
  // The array behind the list lives as long as this variable because the list is initialised from
  // the braces directly; assigning a new braced list later would leave it dangling.
  const std::initializer_list<std::pair<std::uint64_t, std::string_view>> cases = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {1234567, "1,234,567"},
      {100000, "100,000"},
      {9223372036854775807u, "9,223,372,036,854,775,807"},
  };
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(format_grouped(value), expected);
}

// 11, 12 and 13 take "th" despite their last digit, and so do numbers that end in them: 111 leaves
// 11 after division by 100 and gets "th", while 101 leaves 1 and gets "st".
TEST(OrdinalSuffix, FollowsTheLastTwoDigits) {
  const std::initializer_list<std::pair<std::int64_t, std::string_view>> cases = {
      {1, "st"},   {2, "nd"},   {3, "rd"},   {4, "th"},   {11, "th"},
      {12, "th"},  {13, "th"},  {21, "st"},  {22, "nd"},  {23, "rd"},
      {100, "th"}, {101, "st"}, {111, "th"}, {112, "th"}, {1000, "th"}};
  for (const auto& [n, expected] : cases)
    EXPECT_EQ(ordinal_suffix(n), expected) << n;
}

// A year is two halves written side by side, not a sum: nineteen and ninety five give 19 and 95.
// "oh" fills the tens place, so "nineteen oh five" is 1905. The second half must begin with a tens
// word or "oh"; "twenty ten" is left alone, and standalone_tens writes it as "20 10".
TEST(SpokenYears, WritesYearsAsDigits) {
  expect_rewrites(spoken_years, {
                                    {"nineteen ninety five", "1995"},
                                    {"twenty twenty", "2020"},
                                    {"twenty-twenty-four", "2024"},
                                    {"NINETEEN Eighty-Four", "1984"},
                                    {"in nineteen oh five and twenty oh nine", "in 1905 and 2009"},
                                    // "ten" is no tens word.
                                    {"twenty ten", "twenty ten"},
                                    {"nineteen hundred", "nineteen hundred"},
                                    {"twenty twentyfour", "twenty twentyfour"},
                                    // Long s folds to "s" when matching but is no number word.
                                    {"twenty \u017fixty", "twenty \u017fixty"},
                                });
}

// Digits are joined as text, so leading zeros survive: "oh seven 12" becomes "0712". Three tokens
// are needed, and a written group such as "12" counts as one. Commas, hyphens, periods and spaces
// between tokens are dropped, but a line break ends the run.
TEST(SpokenDigitSequences, JoinsRunsThatStartWithADigitWord) {
  expect_rewrites(spoken_digit_sequences,
                  {
                      {"five five five, one two one two", "5551212"},
                      {"one two three", "123"},
                      {"oh seven 12", "0712"},
                      {"call zero-eight.nine now", "call 089 now"},
                      {"One Two Three", "123"},
                      // Two tokens are not a sequence; digits first are not touched.
                      {"one two", "one two"},
                      {"555 123 4567", "555 123 4567"},
                      // A group longer than four digits ends the sequence before it.
                      {"one two 12345", "one two 12345"},
                      {"one two three 12345", "123 12345"},
                      // A piece that is neither a word nor ASCII digits leaves the run.
                      {"one two ٣", "one two ٣"},
                      {"one\ntwo three", "one\ntwo three"},
                  });
}

// The whole part may be digits or a word, the fraction is a single digit. "3 point 14" stays whole
// because a written digit must stand alone, whereas in words the rest is simply left behind, as in
// "3.1 four".
TEST(SpokenDecimals, WritesPointNumbers) {
  expect_rewrites(spoken_decimals, {
                                       {"three point five", "3.5"},
                                       {"10 point 2", "10.2"},
                                       {"Nine Point Nine", "9.9"},
                                       // Only one digit after the point is taken.
                                       {"three point one four", "3.1 four"},
                                       {"3 point 14", "3 point 14"},
                                       {"٣ point 5", "٣ point 5"},
                                       {"3 point ٥", "3 point ٥"},
                                       // Beyond 32 bits the words stay.
                                       {"99999999999 point 5", "99999999999 point 5"},
                                   });
}

// The digit must not be followed by another: matching just the first 5 of "twenty 55" would give
// "255". Spaces around the hyphen are accepted, so "forty  -  2" is 42.
TEST(TensWithDigit, AddsADigitToATensWord) {
  expect_rewrites(tens_with_digit, {
                                       {"twenty 5", "25"},
                                       {"Ninety-9 balloons", "99 balloons"},
                                       {"forty  -  2", "42"},
                                       {"twenty 55", "twenty 55"},
                                       {"twenty ٥", "twenty ٥"},
                                   });
}

// Exactly one space or hyphen may join the words, which is tighter than in tens_with_digit. The
// word boundary at the end keeps "twenty oneself" from turning into "21self".
TEST(CompoundTens, AddsOnesToTens) {
  expect_rewrites(compound_tens, {
                                     {"twenty one", "21"},
                                     {"Ninety-nine", "99"},
                                     {"sixty seven and thirty-three", "67 and 33"},
                                     {"twenty  one", "twenty  one"},
                                     {"twenty oneself", "twenty oneself"},
                                 });
}

// Each word is converted by itself, so "twenty ten" gives "20 10" and not 30. Ones stay as words.
// Without boundaries on both sides, "tenfold often" would become "10fold of10".
TEST(StandaloneTens, WritesTensAndTeensButNotOnes) {
  expect_rewrites(standalone_tens, {
                                       {"twenty ten", "20 10"},
                                       {"Eleven and NINETEEN", "11 and 19"},
                                       {"seventeen", "17"},
                                       {"five", "five"},
                                       {"tenfold often", "tenfold often"},
                                   });
}

// Covers several rewrites within one step. Exact products and sums are written out, with
// separators for thousands and above: 2 x 1000 + 500 gives "2,500". The hundreds rule writes none,
// so "two hundred 2000" is 200 + 2000 = "2200". A scale word with nothing after it to add stays a
// word: "five million" becomes "5 million", but "2 million 500" becomes "2,000,500".
TEST(ScaleNumbers, WritesHundredsThousandsAndMillions) {
  // In the last group the second number must be smaller than the place its neighbour's zeros leave
  // open. 300 ends in two zeros and takes 25; 2020 ends in one and takes 5, giving 2,025; 100
  // cannot take 200, nor 20 take 10. The "and" of this rule is matched in lower case, so "100 AND
  // 5" stays.
  expect_rewrites(scale_numbers,
                  {
                      // Decimal before a scale word.
                      {"2 . 5 Million", "2.5 million"},
                      {"two.5 billion", "2.5 billion"},
                      {"3 point 50 million", "3.50 million"},
                      {"three point five trillion", "3.5 trillion"},
                      // A written fraction keeps its leading zero: 2.05, not 2.5.
                      {"2 point 05 million", "2.05 million"},
                      // Hundreds.
                      {"five hundred and 2", "502"},
                      {"five hundred seventeen", "517"},
                      {"two hundred 2000", "2200"},
                      {"three hundred", "300"},
                      {"one hundred and ten", "110"},
                      // Thousands.
                      {"two thousand 500", "2,500"},
                      {"5 thousand and twelve", "5,012"},
                      {"25 thousand", "25,000"},
                      {"nine thousand", "9,000"},
                      // Millions followed by a count.
                      {"2 million 500", "2,000,500"},
                      {"3 BILLION and 7", "3,000,000,007"},
                      // Only number words before a scale word convert.
                      {"five million", "5 million"},
                      {"5 million", "5 million"},
                      // A round number joined with a smaller one that fits its zeros.
                      {"300 25", "325"},
                      {"2000 5", "2,005"},
                      {"in 2020 5 people", "in 2,025 people"},
                      {"100 and five", "105"},
                      {"1000 and nineteen", "1,019"},
                      {"100 200", "100 200"},
                      {"20 10", "20 10"},
                      {"100 AND 5", "100 AND 5"},
                      {"10 and twenty", "10 and twenty"},
                  });
}

// The limit is the signed 64-bit maximum, 9,223,372,036,854,775,807, and it holds for the product
// as well as the sum. 9223373 trillion is already above it, while 9223372 trillion plus 1 fits.
// With 9223372036854775800, adding 7 reaches the limit exactly and adding 9 passes it. Text that
// would overflow is returned as it was, not wrapped or cut.
TEST(ScaleNumbers, LeavesNumbersBeyond64BitsAndOtherDigitsUnchanged) {
  expect_rewrites(scale_numbers,
                  {
                      {"9223372036854775807 million 1", "9223372036854775807 million 1"},
                      {"99999999999999999999 million 5", "99999999999999999999 million 5"},
                      {"9223373 trillion 1", "9223373 trillion 1"},
                      {"9223372 trillion 1", "9,223,372,000,000,000,001"},
                      {"9223372036854775800 9", "9223372036854775800 9"},
                      {"9223372036854775800 7", "9,223,372,036,854,775,807"},
                      {"100000000000000000000 5", "100000000000000000000 5"},
                      {"٣00 5", "٣00 5"},
                      {"٣ thousand", "٣ thousand"},
                      {"300 ٥", "300 ٥"},
                  });
}

// Four-digit numbers from 1700 to 2099 are taken for years, so 1699 and 2100 on either side get a
// separator. A leading zero or an attached letter marks a code, and the eleven digits of
// 13812345678 stay whole while ten nines are grouped.
TEST(GroupLongNumbers, GroupsAmountsButNotYearsCodesOrPhoneNumbers) {
  expect_rewrites(group_long_numbers, {
                                          {"3000000", "3,000,000"},
                                          {"5551212", "5,551,212"},
                                          {"1699", "1,699"},
                                          {"1700", "1700"},
                                          {"2024", "2024"},
                                          {"2099", "2099"},
                                          {"2100", "2,100"},
                                          {"999", "999"},
                                          {"0123456", "0123456"},
                                          {"9999999999", "9,999,999,999"},
                                          {"13812345678", "13812345678"},
                                          {"12345 and 2024", "12,345 and 2024"},
                                          {"v12345", "v12345"},
                                          {"١٢٣٤٥", "١٢٣٤٥"},
                                      });
}

// Tens and an ordinal are added before the suffix is chosen: twenty and first make 21, hence
// "21st". The surrounding words are not weighed, so "at first" becomes "at 1st" and "thirty
// second" is read as 32nd. No separator is written in "1000th".
TEST(SpokenOrdinals, WritesOrdinalWordsAsNumbers) {
  expect_rewrites(spoken_ordinals, {
                                       {"twenty-first", "21st"},
                                       {"thirty second", "32nd"},
                                       {"Ninety Third", "93rd"},
                                       {"at first", "at 1st"},
                                       {"the eleventh and twelfth", "the 11th and 12th"},
                                       {"hundredth and thousandth", "100th and 1000th"},
                                       {"twentieth", "20th"},
                                       {"firstly", "firstly"},
                                   });
}

// Works on the digits as text, which keeps numbers too long for 64 bits exact; a double would
// round 1.00000000000000000001 to 1. A fraction of zeros is dropped, and "00.00" shrinks to "-0",
// but "007.50" keeps both its leading and its trailing zero. Number words are taken up to ten, so
// "eleven" stays.
TEST(NegativeNumbers, PutsAMinusInFront) {
  expect_rewrites(negative_numbers,
                  {
                      {"negative 3.5", "-3.5"},
                      {"negative 5.0", "-5"},
                      {"negative 5", "-5"},
                      {"Negative two", "-2"},
                      {"negative TEN", "-10"},
                      {"negative 007.50", "-007.50"},
                      {"negative 00.00", "-0"},
                      {"negative 99999999999999999999.000", "-99999999999999999999"},
                      {"negative 1.00000000000000000001", "-1.00000000000000000001"},
                      {"negative eleven", "negative eleven"},
                      {"negative ٣", "negative ٣"},
                  });
}

TEST(NumberSteps, LeaveInvalidUtf8Alone) {
  // Holds text that compound_tens and group_long_numbers would change if the bytes were valid, so
  // the check is not empty for them. One bad byte makes a step return its whole input, unlike the
  // filler operations, which clean around broken bytes.
  const std::string broken = "twenty one \xff 3000000";
  // The steps are listed by hand, so a new one is covered here only once it is added.
  for (Step step :
       {spoken_years, spoken_digit_sequences, spoken_decimals, tens_with_digit, compound_tens,
        standalone_tens, scale_numbers, group_long_numbers, spoken_ordinals, negative_numbers}) {
    EXPECT_EQ(step(broken), broken);
  }
}

}  // namespace
}  // namespace quorlet::cleanup
