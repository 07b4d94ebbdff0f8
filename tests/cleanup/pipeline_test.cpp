#include "cleanup/pipeline.h"

#include <gtest/gtest.h>

namespace quorlet::cleanup {
namespace {

struct Case {
  const char* input;
  const char* expected;
  CleanupSwitches switches = {};
};

class NormalizeTranscript : public ::testing::TestWithParam<Case> {};

TEST_P(NormalizeTranscript, GivesTheWrittenForm) {
  const auto& c = GetParam();
  EXPECT_EQ(normalize_transcript(c.input, c.switches), c.expected);
}

constexpr CleanupSwitches k_all_off{false, false, false, false};
constexpr CleanupSwitches k_no_cjk_spacing{true, true, true, false};
constexpr CleanupSwitches k_no_filler{false, true, true, true};
constexpr CleanupSwitches k_no_stutter{true, false, true, true};
constexpr CleanupSwitches k_keep_lines{false, false, true, true};

INSTANTIATE_TEST_SUITE_P(
    Switches, NormalizeTranscript,
    ::testing::Values(Case{"Hello, world!", "Hello world", k_all_off},
                      Case{"Hello, world!", "Hello, world!"}, Case{"用iPhone拍", "用 iPhone 拍"},
                      Case{"用iPhone拍", "用iPhone拍", k_no_cjk_spacing},
                      Case{"um so the plan", "Um so the plan", k_no_filler},
                      Case{"um so the plan", "So the plan"},
                      Case{"I I I think so", "I I I think so", k_no_stutter},
                      Case{"I I I think so", "I think so"},
                      // Punctuation off also drops the ellipsis and dashes, then tidies.
                      Case{"wait... what — now?", "Wait what now", k_all_off}, Case{"  ", ""},
                      Case{"", ""}));

INSTANTIATE_TEST_SUITE_P(
    Ordering, NormalizeTranscript,
    ::testing::Values(
        // Contractions before capitalisation.
        Case{"dont go", "Don't go"},
        // Ordinal words are numerals before the fraction rules run.
        Case{"two thirds", "2/3"}, Case{"one third", "One 3rd"},
        // Currency, then the period after a digit goes; no letter to capitalise.
        Case{"5 dollars.", "$5"}, Case{"it costs twenty five dollars", "It costs $25"},
        Case{"The total is 1,200.", "The total is 1,200"},
        Case{"Meet at 3:30 PM.", "Meet at 3:30 PM"},
        Case{"meet at three thirty pm.", "Meet at 3:30 PM"}, Case{"See you soon.", "See you soon."},
        Case{"we raised three million.", "We raised 3 million"},
        // The first letter search skips digits: "3 Apples".
        Case{"3 apples", "3 Apples"}, Case{"three point five million", "3.5 Million"},
        Case{"www.example.com is up", "www.example.com is up"},
        Case{"jane at example dot com wrote", "jane@example.com wrote"},
        Case{"visit quorlet dot io slash docs", "Visit https://quorlet.io/docs"},
        // Sentences: repeats dropped, spacing repaired, starts capitalised.
        Case{"Call me. call me. Thanks.", "Call me. Thanks."},
        Case{"done.Next step", "Done. Next step"},
        // A period between letters is not a sentence end ("e.g", "3.5").
        Case{"done.next step", "Done.next step"}, Case{"really ?  yes !", "Really? Yes!"},
        Case{"i think i'm ready and i'll go", "I think I'm ready and I'll go"},
        // Punctuation runs: three or more periods become one ellipsis, two stay.
        Case{"wait.... ok!!", "Wait… ok!"}, Case{"so.. fine", "So.. Fine"},
        // Markers go first; terms get their casing.
        Case{"[00:12] my iphone and github api [laughs]", "My iPhone and GitHub API"},
        Case{"the meeting is at noon on march twenty one",
             "The meeting is at 12:00 PM on March 21"},
        Case{"nineteen ninety five", "1995"}, Case{"negative two", "-2"},
        Case{"10 divided by 2", "10 ÷ 2"}, Case{"five plus three", "Five plus three"},
        // A comma before a numbered line goes.
        Case{"steps,\n1. open", "Steps\n1. Open", k_keep_lines},
        // Filler and stutter cleanup collapse line breaks.
        Case{"steps,\n1. open", "Steps, 1. Open"}));

INSTANTIATE_TEST_SUITE_P(
    MissingApostrophes, NormalizeTranscript,
    ::testing::Values(Case{"they werent here and youre late", "They weren't here and you're late"},
                      Case{"im sure ive seen it and ill go", "I'm sure I've seen it and I'll go"},
                      Case{"CANT stop, theyre coming", "Can't stop, they're coming"},
                      // "were" is far more often the past tense than a lost "we're".
                      Case{"they were here", "They were here"},
                      Case{"you were right", "You were right"},
                      Case{"we were late", "We were late"}, Case{"were going", "Were going"},
                      Case{"WERE they here?", "WERE they here?"}));

INSTANTIATE_TEST_SUITE_P(
    Cjk, NormalizeTranscript,
    ::testing::Values(Case{"嗯我们嗯走吧", "我们走吧"}, Case{"好好好，我们走吧!", "好，我们走吧！"},
                      Case{"안녕, 뭐해?", "안녕， 뭐해？"}, Case{"三百万", "3,000,000"},
                      // Digit grouping commas stay ASCII in CJK text.
                      Case{"预算是二十5万", "预算是 250,000"},
                      Case{"预算是三百万, 好吗?", "预算是 3000000， 好吗？"},
                      Case{"预算是 3,000,000, 好吗?", "预算是 3,000,000， 好吗？"},
                      Case{"他说。。。好", "他说。好"}));

TEST(NormalizeTranscriptRobustness, NeverFailsOnHostileInput) {
  const std::string inputs[] = {
      std::string("\xff\xfe broken \xc3", 12),
      std::string(5000, '.'),
      std::string(3000, ',') + "x",
      "9999999999999999999999 dollars negative 99999999999.5",
      "二十9999999999 亿亿亿万万万",
      std::string("\0 null \0", 8),
  };
  for (const auto& input : inputs) {
    EXPECT_NO_FATAL_FAILURE((void)normalize_transcript(input, CleanupSwitches{}));
  }
}

}  // namespace
}  // namespace quorlet::cleanup
