/*
 * Checks that spoken or written amounts get their symbol or short unit. Two functions are covered,
 * each with its own fixture: currency_and_units handles money, percentages, temperatures and
 * measures, while percentages handles the percent sign alone and is stricter. Each
 * currency_and_units row runs through two test bodies, one for the exact text and one for
 * stability on a second pass.
 */
#include "cleanup/money_units.h"

#include <gtest/gtest.h>

namespace quorlet::cleanup {
namespace {

struct UnitCase {
  const char* input;
  const char* expected;
};

class CurrencyAndUnits : public ::testing::TestWithParam<UnitCase> {};

TEST_P(CurrencyAndUnits, WritesSymbolsAndUnits) {
  EXPECT_EQ(currency_and_units(GetParam().input), GetParam().expected);
}

// The pipeline applies the step twice; the second pass must find nothing left to do.
TEST_P(CurrencyAndUnits, SecondPassChangesNothing) {
  // Compares the second result with the first, not with the table, so this test reports unstable
  // output separately from wrong output. A rule that matched its own result, for example by
  // reading "$25" or "20 km" again, would fail here.
  const std::string once = currency_and_units(GetParam().input);
  EXPECT_EQ(currency_and_units(once), once);
}

// The symbol moves in front of the number, and a country word between them is swallowed: "five GB
// pounds" is £5, so GB is not taken for gigabytes there. "hundred" without a count before it is no
// amount and stays.
INSTANTIATE_TEST_SUITE_P(MoneyWords, CurrencyAndUnits,
                         ::testing::Values(UnitCase{"twenty five dollars", "$25"},
                                           UnitCase{"ten euros", "€10"},
                                           UnitCase{"five GB pounds", "£5"},
                                           UnitCase{"three Japanese yen", "¥3"},
                                           UnitCase{"twenty-one US Dollars each", "$21 each"},
                                           UnitCase{"zero dollars", "$0"},
                                           UnitCase{"hundred dollars", "hundred dollars"}));

// Tens and ones are added, 90 + 9 = 99, before the unit is written. The percent sign joins the
// number directly, while other units follow after a space.
INSTANTIATE_TEST_SUITE_P(
    CountedWords, CurrencyAndUnits,
    ::testing::Values(UnitCase{"five percent", "5%"}, UnitCase{"twenty kilometers", "20 km"},
                      UnitCase{"ninety nine kilometres", "99 km"}, UnitCase{"one meter", "1 m"},
                      UnitCase{"two kilos", "2 kg"}, UnitCase{"eight gigabytes", "8 GB"},
                      UnitCase{"four kilobytes", "4 KB"}));

// Group 1 converts only words: an amount in digits is written by the digit rules.
INSTANTIATE_TEST_SUITE_P(
    Digits, CurrencyAndUnits,
    ::testing::Values(UnitCase{"5 dollars", "$5"}, UnitCase{"20 dollars", "$20"},
                      UnitCase{"10 US dollars", "$10"}, UnitCase{"3.5 kilometers", "3.5 km"},
                      UnitCase{"1,5 liters", "1,5 L"}, UnitCase{"1,000,000 dollars", "$1,000,000"},
                      UnitCase{"2,500,000.50 euros", "€2,500,000.50"},
                      UnitCase{"1,234,567 kilometers", "1,234,567 km"},
                      UnitCase{".5 kilometers", ".5 km"},
                      UnitCase{"100 degrees fahrenheit", "100°F"},
                      UnitCase{"20 degrees Celsius", "20°C"}, UnitCase{"30 degrees", "30°"},
                      UnitCase{"5percent", "5%"}, UnitCase{"6 feet", "6 ft"},
                      UnitCase{"12 inches", "12 in"}, UnitCase{"12 inch", "12 inch"},
                      UnitCase{"500 milliliters", "500 ml"}, UnitCase{"2 terabytes", "2 TB"},
                      UnitCase{"5 metersticks", "5 metersticks"},
                      UnitCase{"twenty five dollars and 3 kilometers", "$25 and 3 km"}));

struct PercentCase {
  const char* input;
  const char* expected;
};

class Percentages : public ::testing::TestWithParam<PercentCase> {};

TEST_P(Percentages, WritesPercentSign) {
  EXPECT_EQ(percentages(GetParam().input), GetParam().expected);
}

// Needs digits and a space before the word. "5percent" therefore stays here, although
// currency_and_units turns it into "5%", and "five per cent" is not converted.
INSTANTIATE_TEST_SUITE_P(Cases, Percentages,
                         ::testing::Values(PercentCase{"5 per cent", "5%"},
                                           PercentCase{"2.5 percent off", "2.5% off"},
                                           PercentCase{"10 Percents", "10%"},
                                           PercentCase{"5percent", "5percent"},
                                           PercentCase{"five per cent", "five per cent"}));

}  // namespace
}  // namespace quorlet::cleanup
