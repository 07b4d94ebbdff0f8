/*
 * Checks the layout of the polish prompt by splitting it at blank lines and looking at paragraphs
 * by position. The parameterised test pins the first and last base paragraph, the start of the
 * style part, the level and the closing line. A separate test checks that the pieces join without
 * stray blank lines.
 */
#include "polish/prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlet::polish {
namespace {

// For "a\n\nb" the first search stops at 1 and gives "a", and the next starts at 3 and finds
// nothing. end is then npos, and substr cuts the oversized length down to the rest, "b". A prompt
// without separators comes back as one paragraph.
std::vector<std::string> paragraphs(const std::string& prompt) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const auto end = prompt.find("\n\n", start);
    out.push_back(prompt.substr(start, end - start));
    if (end == std::string::npos) return out;
    start = end + 2;
  }
}

struct PromptCase {
  PolishStyle style;
  PolishLevel level;
  std::string style_first;
  std::string level_paragraph;
};

class BuildPolishPrompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(BuildPolishPrompt, JoinsBaseStyleLevelAndTouchUpParagraphs) {
  const auto parts = paragraphs(build_polish_prompt(GetParam().style, GetParam().level));
  // Paragraphs 0 to 4 are the base, 5 to 9 the style, 10 the level and 11 to 14 the touch-up. The
  // assertion ends the test before a shorter prompt could be indexed past its end.
  ASSERT_EQ(parts.size(), 15u);
  EXPECT_EQ(parts[0],
            "You are a dictation text editor. You receive raw speech-to-text and clean it up.");
  EXPECT_EQ(parts[4],
            "Output only the cleaned text. No quotes, labels, explanations, or preambles.");
  EXPECT_EQ(parts[5], GetParam().style_first);
  EXPECT_EQ(parts[10], GetParam().level_paragraph);
  EXPECT_EQ(parts[14], "Protect language lock: do not translate during polish.");
}

INSTANTIATE_TEST_SUITE_P(
    StylesAndLevels, BuildPolishPrompt,
    ::testing::Values(
        PromptCase{PolishStyle::VibeCoding, PolishLevel::Soft, "Software developer dictation.",
                   "LEVEL: Light. Fix grammar, spelling, punctuation. Remove filler words. Keep "
                   "the speaker's voice."},
        PromptCase{PolishStyle::Formal, PolishLevel::Medium,
                   "Use a formal and professional register.",
                   "LEVEL: Moderate. Restructure awkward phrasing. Resolve self-corrections to "
                   "final intent. Rephrase for readability."},
        PromptCase{PolishStyle::Concise, PolishLevel::High,
                   "Preserve all meaning and remove redundant wording.",
                   "LEVEL: Full rewrite. Crisp professional language. Resolve all hesitations. "
                   "Output should read as if perfectly spoken."}));

TEST(BuildPolishPrompt, HasNoEmptyParagraphsOrEdgeSpace) {
  const std::string prompt = build_polish_prompt(PolishStyle::Concise, PolishLevel::Soft);
  // Three line breaks in a row would mean an empty paragraph, or a piece that brought its own line
  // break to the join.
  EXPECT_EQ(prompt.find("\n\n\n"), std::string::npos);
  EXPECT_FALSE(prompt.starts_with("\n"));
  EXPECT_FALSE(prompt.ends_with("\n"));
}

}  // namespace
}  // namespace quorlet::polish
