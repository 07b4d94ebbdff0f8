/*
 * Pins down how clean_polish_output turns a model's raw answer into the text to deliver. The
 * dictated input goes in with the answer, because it is what comes back when the answer is empty,
 * a refusal, a chat reply or far too long. The first table covers the wrappings that are stripped
 * and the answers that are rejected, the second the length limit.
 */
#include "polish/output.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlet::polish {
namespace {

struct OutputCase {
  std::string name;
  std::string answer;
  std::string input;
  std::string expected;
};

class CleanPolishOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(CleanPolishOutput, KeepsOrRejectsTheAnswer) {
  EXPECT_EQ(clean_polish_output(GetParam().answer, GetParam().input), GetParam().expected);
}

// Where a case expects this value, the answer was thrown away and the dictation kept.
const std::string k_in = "meet at five";

// An unclosed reasoning block swallows everything after it, while a closing tag with no opening
// one before it stays as text. Quotes go one matching pair at a time: ""Meet"" keeps its inner
// pair. A preamble with nothing after its colon is left alone, so "Sure:  " is only trimmed to
// "Sure:".
INSTANTIATE_TEST_SUITE_P(
    Answers, CleanPolishOutput,
    ::testing::Values(
        OutputCase{"plain", "  Meet at 5.\n", k_in, "Meet at 5."},
        OutputCase{"empty", " \n ", k_in, k_in},
        OutputCase{"reasoning_block", "<think>plan</think>Hello there.", k_in, "Hello there."},
        OutputCase{"two_reasoning_blocks", "<think>a</think>One <think>b</think>two", k_in,
                   "One two"},
        OutputCase{"unclosed_block_hides_the_rest", "Hello <think>notes", k_in, "Hello"},
        OutputCase{"close_before_open", "A</think>B<think>C", k_in, "A</think>B"},
        OutputCase{"only_reasoning", "<think>nothing to say</think>", k_in, k_in},
        OutputCase{"markers", "[START]\nMeet at 5.\n[END]", k_in, "Meet at 5."},
        OutputCase{"straight_quotes", "\"Meet at 5.\"", k_in, "Meet at 5."},
        OutputCase{"apostrophes", "' Meet at 5. '", k_in, "Meet at 5."},
        OutputCase{"curly_quotes", "\u201CMeet at 5.\u201D", k_in, "Meet at 5."},
        OutputCase{"mixed_quotes_stay", "\"Meet at 5.\u201D", k_in, "\"Meet at 5.\u201D"},
        OutputCase{"one_pair_only", "\"\"Meet\"\"", k_in, "\"Meet\""},
        OutputCase{"lone_quote", "\"", k_in, "\""},
        // Nothing but quotes would deliver an empty text: the dictation is kept instead.
        OutputCase{"only_quotes", "\"\"", k_in, k_in},
        OutputCase{"preamble", "Here is the cleaned text: Meet at 5.", k_in, "Meet at 5."},
        OutputCase{"preamble_cuts_at_first_colon", "Sure, meet at 3:30 PM", k_in, "30 PM"},
        OutputCase{"preamble_without_colon", "Sure thing", k_in, "Sure thing"},
        OutputCase{"preamble_with_nothing_after_colon", "Sure:  ", k_in, "Sure:"},
        OutputCase{"preamble_is_case_insensitive", "CERTAINLY: Meet at 5.", k_in, "Meet at 5."},
        OutputCase{"preamble_skips_refusal", "Sure: please provide more", k_in,
                   "please provide more"},
        OutputCase{"chat_reply", "You're welcome to join us", k_in, k_in},
        OutputCase{"chat_reply_upper_case", "How can I help you today?", k_in, k_in},
        OutputCase{"chat_reply_chinese", "欢迎使用", "你好", "你好"},
        OutputCase{"refusal", "I'm unable to do that.", k_in, k_in},
        OutputCase{"refusal_typographic_apostrophe_is_not_matched", "I\u2019m unable to do that.",
                   k_in, "I\u2019m unable to do that."}),
    [](const auto& info) { return info.param.name; });

struct LengthCase {
  std::size_t input_chars;
  std::size_t answer_chars;
  bool kept;
};

class CleanPolishOutputLength : public ::testing::TestWithParam<LengthCase> {};

// The input is all "a" and the answer all "é", so the result shows plainly which of them was
// returned. An answer of 48 characters is 96 bytes, six times an input of 16, and must still be
// kept.
TEST_P(CleanPolishOutputLength, RejectsAnswersMoreThanThreeTimesLonger) {
  const std::string input(GetParam().input_chars, 'a');
  std::string answer;
  // Two-byte characters: the limit counts characters, not bytes.
  for (std::size_t i = 0; i < GetParam().answer_chars; ++i)
    answer += "é";
  EXPECT_EQ(clean_polish_output(answer, input), GetParam().kept ? answer : input);
}

// Three times 16 is 48, so 48 passes and 49 does not; for 11 the edge lies between 33 and 34. An
// input of 10 characters keeps even an answer of 500, so the limit does not apply to texts that
// short.
INSTANTIATE_TEST_SUITE_P(Lengths, CleanPolishOutputLength,
                         ::testing::Values(LengthCase{16, 48, true}, LengthCase{16, 49, false},
                                           LengthCase{10, 500, true}, LengthCase{11, 33, true},
                                           LengthCase{11, 34, false}));

}  // namespace
}  // namespace quorlet::polish
