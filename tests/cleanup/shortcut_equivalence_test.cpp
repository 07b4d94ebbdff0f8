// The rewrite engine's shortcuts (literal prefilters, the text index, ASCII programs) must
// never change a result: the whole pipeline is compared with the plain rule-by-rule engine.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cleanup/pipeline.h"
#include "rewrite/rewrite.h"

namespace quorlet::cleanup {
namespace {

// The vocabulary mixes words the cleanup rules act on with digits, punctuation, line breaks, CJK
// text and non-ASCII letters, so that random neighbours form both matches and near misses. The
// literal before "even" is closed after its escapes because a hex escape takes in every hex digit
// that follows, and "e" is one.
const std::vector<std::string> k_tokens = {
    "um",
    "uh",
    "like",
    "you know",
    "I",
    "i",
    "the",
    "The",
    "we",
    "were",
    "dont",
    "im",
    "one",
    "two",
    "three",
    "five",
    "nine",
    "oh",
    "zero",
    "ten",
    "twelve",
    "fifteen",
    "twenty",
    "Thirty",
    "forty-five",
    "ninety",
    "nineteen",
    "hundred",
    "thousand",
    "million",
    "and",
    "point",
    "negative",
    "first",
    "twenty-first",
    "third",
    "thirds",
    "half",
    "quarter",
    "at",
    "dot",
    "com",
    "io",
    "slash",
    "docs",
    "jane",
    "doe",
    "am",
    "pm",
    "p.m.",
    "noon",
    "o'clock",
    "in the morning",
    "at night",
    "march",
    "May",
    "of",
    "june",
    "2024",
    "25th",
    "dollars",
    "euros",
    "pounds",
    "percent",
    "per cent",
    "km",
    "kilometers",
    "degrees",
    "fahrenheit",
    "gigabytes",
    "plus",
    "minus",
    "times",
    "divided by",
    "equals",
    "5",
    "12",
    "3:30",
    "07:45",
    "1,000",
    "3.5",
    "100",
    "2000",
    "555",
    "13812345678",
    "iphone",
    "github",
    "api",
    "wifi",
    "www.example.com",
    ",",
    ".",
    "...",
    "!",
    "?",
    "!!",
    ",,",
    "\n",
    "\n\n\n",
    "  ",
    "\t",
    "[laughs]",
    "[00:12]",
    "嗯",
    "我们",
    "好好好",
    "二十",
    "5万",
    "三百万",
    "一百零五",
    "亿",
    "，",
    "。",
    "？",
    "안녕",
    "こんにちは",
    "用",
    "拍",
    "café",
    "cafÃ©",
    "٣",
    "５",
    "\xC5\xBF"
    "even",
    "\xE2\x84\xAA"
    "m",
    "straße",
    "ÉCOLE",
    "—",
    "…",
};

// Joins 1 to 40 random tokens. The same generator is passed through all calls, so each text
// depends on the draws made before it.
std::string random_text(std::mt19937& rng) {
  // The upper bound of this distribution is inclusive, hence the minus one.
  std::uniform_int_distribution<std::size_t> pick(0, k_tokens.size() - 1);
  std::uniform_int_distribution<int> length(1, 40);
  std::uniform_int_distribution<int> gap(0, 5);
  std::string text;
  for (int n = length(rng); n > 0; --n) {
    text += k_tokens[pick(rng)];
    // About one gap in six is left out, which fuses neighbours: "5" and "km" can become "5km".
    text += gap(rng) == 0 ? "" : " ";
  }
  return text;
}

// The fixed seed makes a failing run repeatable with the same standard library; the distributions
// may draw differently in another one.
TEST(ShortcutEquivalence, PipelineMatchesThePlainEngine) {
  std::mt19937 rng(20261215);
  // With i % 3 each set gets 500 of the 1500 texts.
  const CleanupSwitches switch_sets[] = {
      {}, {false, false, false, false}, {true, false, true, false}};
  for (int i = 0; i < 1500; ++i) {
    const std::string text = random_text(rng);
    const auto& switches = switch_sets[i % 3];
    // The switch is global state, so the order matters: the reference is computed with shortcuts
    // off, and they are on again before the assertion can leave the test.
    set_rewrite_shortcuts_enabled(false);
    const std::string reference = normalize_transcript(text, switches);
    set_rewrite_shortcuts_enabled(true);
    ASSERT_EQ(normalize_transcript(text, switches), reference) << "input: " << text;
  }
}

}  // namespace
}  // namespace quorlet::cleanup
