/*
 * Pins the conversion of Chinese numerals, and of Arabic digits mixed with Chinese units, into
 * plain numbers. Single characters are tested first, then tens followed by a digit, then the full
 * rewriting step. Amounts that start from Arabic digits come out with thousands separators, while
 * pure Chinese numerals come out without them.
 */
#include "cleanup/chinese_numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace quorlet::cleanup {
namespace {

// Holds views only, so strings built at run time must outlive the case list.
struct RewriteCase {
  std::string_view input;
  std::string_view expected;
};

// Applies one rewriting step to each input and names the input on a mismatch, since all cases
// share one test.
void expect_rewrites(std::string (*step)(std::string_view),
                     std::initializer_list<RewriteCase> cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(step(c.input), c.expected) << "input: " << c.input;
  }
}

// Units such as 十, formal numerals such as 壹 and ASCII digits have no value here.
TEST(ChineseDigitValue, ReadsDigitCharacters) {
  const std::initializer_list<std::pair<char32_t, std::optional<std::int64_t>>> cases = {
      {U'零', 0},
      {U'〇', 0},
      {U'一', 1},
      {U'二', 2},
      {U'两', 2},
      {U'五', 5},
      {U'九', 9},
      {U'十', std::nullopt},
      {U'壹', std::nullopt},
      {U'5', std::nullopt},
  };
  for (const auto& [c, expected] : cases) {
    // The cast prints the code point as a number, because a char32_t cannot be streamed as a
    // character.
    EXPECT_EQ(chinese_digit_value(c), expected) << static_cast<std::uint32_t>(c);
  }
}

// 二十5 is 2 × 10 + 5 = 25, and spaces between the parts are allowed. A digit is needed before 十,
// and 两 is not accepted there although it has the digit value 2.
TEST(ChineseTensWithDigit, AddsAnArabicDigitToChineseTens) {
  expect_rewrites(chinese_tens_with_digit, {
                                               {"二十5", "25"},
                                               {"九十 9", "99"},
                                               {"三 十 2", "32"},
                                               {"七十3个", "73个"},
                                               {"十5", "十5"},
                                               {"两十5", "两十5"},
                                               // Other scripts' digits are not read.
                                               {"二十５", "二十５"},
                                               {"三十٣", "三十٣"},
                                           });
}

// 3亿5000万 is 3 × 100,000,000 + 5000 × 10,000 = 350,000,000. A bare 5000 directly after 亿 is also
// counted in 万 and gives the same result, but after 万 a bare number counts as units: 3万5 is
// 30,005.
TEST(ChineseNumbers, ScalesArabicAmountsByMagnitudeCharacters) {
  expect_rewrites(chinese_numbers, {
                                       {"3亿5000万", "350,000,000"},
                                       {"1.5亿", "150,000,000"},
                                       {"3亿5000", "350,000,000"},
                                       {"2亿零5万", "200,050,000"},
                                       {"1亿2000万300", "120,000,300"},
                                       {"5万", "50,000"},
                                       {"3万5", "30,005"},
                                       {"1.5 万人", "15,000人"},
                                       {"2千", "2,000"},
                                       {"2千零5", "2,005"},
                                       // Halves round away from zero.
                                       {"0.00005万", "1"},
                                       {"0.00004万", "0"},
                                       {"0.0005千", "1"},
                                       {"０万", "０万"},
                                       {"٣亿", "٣亿"},
                                   });
}

// The cap is the largest signed 64-bit value. The named strings hold 400 zeros, beyond a double's
// range of about 1e308 in either direction, and must give the cap and 0.
TEST(ChineseNumbers, ClampsAmountsBeyond64Bits) {
  // Too many digits even for a double.
  const std::string huge = "1" + std::string(400, '0') + "万";
  const std::string tiny = "0." + std::string(400, '0') + "1万";
  expect_rewrites(chinese_numbers, {
                                       {"99999999999999999999亿", "9,223,372,036,854,775,807"},
                                       {huge, "9,223,372,036,854,775,807"},
                                       {tiny, "0"},
                                   });
}

// 两千零二十四 is 2 × 1000 + 2 × 10 + 4 = 2024, and a leading 十 counts as 10. Unlike the Arabic amounts,
// overflow is not capped: 九亿亿 is 9 × 10^16 and fits, while 一千亿亿 is 10^19 and stays as written.
TEST(ChineseNumbers, EvaluatesChineseNumerals) {
  expect_rewrites(chinese_numbers, {
                                       {"十五", "15"},
                                       {"一百零五", "105"},
                                       {"三百万", "3000000"},
                                       {"三亿五千万", "350000000"},
                                       {"两千零二十四年", "2024年"},
                                       {"十", "10"},
                                       {"一万零一", "10001"},
                                       {"九千九百九十九万九千九百九十九", "99999999"},
                                       // Digits without a unit are a digit string.
                                       {"一二三", "一二三"},
                                       {"二零二四", "二零二四"},
                                       // Units alone are no number.
                                       {"万岁", "万岁"},
                                       {"亿万", "亿万"},
                                       // Beyond 64 bits the numeral stays as written.
                                       {"一亿亿亿", "一亿亿亿"},
                                       {"九亿亿", "90000000000000000"},
                                       {"一千亿亿", "一千亿亿"},
                                   });
}

}  // namespace
}  // namespace quorlet::cleanup
