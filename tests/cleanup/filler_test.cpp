/*
 * Drives the text clean-up operations through tables of input and exact output: language
 * detection, removal of markers, fillers and stutters, then repair of punctuation and whitespace.
 * Each operation has its own fixture, which ties its tables to one test body, and is called alone
 * rather than in a chain. The removers leave gaps behind, and the tidying functions are what close
 * them. Two further suites carry a function pointer in the case itself, so that one body can run
 * several operations on broken UTF-8 and on long input.
 */
#include "cleanup/filler.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quorlet::cleanup {
namespace {

using TextOperation = std::string (*)(std::string_view);

// Shared by the suites that test a single function; for language detection the expected field
// holds a language code instead of cleaned text.
struct TextCase {
  std::string input;
  std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << '"' << c.input << '"';
}

// Reserves the final size first, so the appends need no reallocation. A count of zero gives an
// empty string.
std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (std::size_t i = 0; i < count; ++i)
    out.append(unit);
  return out;
}

class DetectTextLanguage : public ::testing::TestWithParam<TextCase> {};

TEST_P(DetectTextLanguage, FollowsTheShareOfEachScript) {
  EXPECT_EQ(detect_text_language(GetParam().input), GetParam().expected);
}

// Shares are counted in characters, not bytes: 東 takes three bytes, yet "東abcd" is one in five and
// stays "en", while "東abc" is one in four and becomes "zh". "こんにちは世界" has two kanji in seven,
// about 29 percent, so Chinese wins although kana are the majority. Text without a qualifying
// script, the empty string included, falls back to "en".
INSTANTIATE_TEST_SUITE_P(
    Scripts, DetectTextLanguage,
    ::testing::Values(TextCase{"", "en"}, TextCase{"hello world", "en"},
                      // Kanji count as Chinese once they pass a fifth, even in Japanese.
                      TextCase{"今日は東京", "zh"}, TextCase{"こんにちは世界", "zh"},
                      TextCase{"こんにちは", "ja"}, TextCase{"안녕하세요", "ko"},
                      // The shares are strict: exactly a fifth or a tenth is not enough.
                      TextCase{"東abcd", "en"}, TextCase{"東abc", "zh"},
                      TextCase{"あabcdefghi", "en"}, TextCase{"あabcdefgh", "ja"},
                      TextCase{"한abcdefghi", "en"}, TextCase{"한abcdefgh", "ko"},
                      // Jamo and extension A are CJK elsewhere but do not vote here.
                      TextCase{"ㄱㄴㄷ", "en"}, TextCase{"㐀㐁", "en"},
                      TextCase{"\xff\xfe\xfd", "en"}));

class RemoveMarkers : public ::testing::TestWithParam<TextCase> {};

TEST_P(RemoveMarkers, DropsTimestampsAndSoundTags) {
  EXPECT_EQ(remove_markers(GetParam().input), GetParam().expected);
}

// Removal takes the brackets and their content but no neighbouring space, hence the leading space
// in " hello". Tag names match in any case, and some inflected forms count, such as "[LAUGHS]" and
// "[silences]". Round brackets and unlisted names such as "[laughter]" stay.
INSTANTIATE_TEST_SUITE_P(
    Tags, RemoveMarkers,
    ::testing::Values(TextCase{"[00:12] hello", " hello"}, TextCase{"a[1:02:03.5]b", "ab"},
                      TextCase{"[5:07.25]", ""},
                      // Three digits, a one-digit field or a third colon is no timestamp.
                      TextCase{"[123:45]", "[123:45]"}, TextCase{"[00:1]", "[00:1]"},
                      TextCase{"[00:12:34:56]", "[00:12:34:56]"},
                      TextCase{"[LAUGHS] ok [Music]", " ok "},
                      TextCase{"[pause][silences][cough]", ""},
                      TextCase{"[laughter] (music) [BLANK_AUDIO]",
                               "[laughter] (music) [BLANK_AUDIO]"}));

class RemoveFillers : public ::testing::TestWithParam<TextCase> {};

TEST_P(RemoveFillers, RemovesWholeFillerWordsAndLeavesTheSpacing) {
  EXPECT_EQ(remove_fillers(GetParam().input), GetParam().expected);
}

// A filler must stand as a whole word, so "likely" and "umbrella" survive. The first row gives ",
// the  button": the comma after "Um" stays, and the spaces on both sides of each removed word
// remain. TidyPunctuation takes that same string as input and turns it into "the button".
INSTANTIATE_TEST_SUITE_P(English, RemoveFillers,
                         ::testing::Values(TextCase{"Um, I mean the like button", ",  the  button"},
                                           TextCase{"likely umbrella", "likely umbrella"},
                                           TextCase{"I meant it", "I meant it"},
                                           // The phrase goes before its parts can break it up.
                                           TextCase{"uh huh yes", " yes"}, TextCase{"UH HUH", ""},
                                           TextCase{"ok um", "ok "}, TextCase{"umum um", "umum "},
                                           TextCase{"um2 2um", "um2 2um"},
                                           // Letters of any script block a match; "_" does not.
                                           TextCase{"éum é um", "éum é "}, TextCase{"um_x", "_x"},
                                           // Only ASCII letters ignore case.
                                           TextCase{"Äh äh ok", "Äh  ok"},
                                           // Universal fillers apply whatever the script.
                                           TextCase{"ok 嗯 fine", "ok  fine"}));

// Chinese and Japanese are written without spaces, so their fillers go even when letters touch
// them: both 嗯 leave "嗯我们嗯走吧". An English filler is also removed from Chinese text, as "好 um 的"
// shows.
INSTANTIATE_TEST_SUITE_P(Cjk, RemoveFillers,
                         ::testing::Values(TextCase{"嗯我们嗯走吧", "我们走吧"},
                                           TextCase{"就是说好的", "好的"},
                                           TextCase{"好 um 的", "好  的"},
                                           TextCase{"えーと、まあいいか", "、いいか"},
                                           TextCase{"음 그러니까 좋아요", "  좋아요"}));

class RemoveStutters : public ::testing::TestWithParam<TextCase> {};

TEST_P(RemoveStutters, RemovesRepeatsOfCharactersWordsSentencesAndPhrases) {
  EXPECT_EQ(remove_stutters(GetParam().input), GetParam().expected);
}

// Three or more equal CJK characters shrink to one, but a pair such as "哈哈" stays, since doubling
// is ordinary in these languages. Latin letters, accented ones included, and ASCII punctuation are
// not collapsed at any length shown.
INSTANTIATE_TEST_SUITE_P(CharacterRuns, RemoveStutters,
                         ::testing::Values(TextCase{"好好好，哈哈", "好，哈哈"},
                                           TextCase{"ああああ", "あ"}, TextCase{"ㅋㅋㅋ", "ㅋ"},
                                           TextCase{"aaa !!!", "aaa !!!"},
                                           TextCase{"\u00e9\u00e9\u00e9", "\u00e9\u00e9\u00e9"}));

// The threshold is three here as well: "I I I" becomes "I", while "very very" stays. Words compare
// without regard to case and the first spelling is kept, so "the The THE" leaves "the". In "no no
// no." the last word differs by its period, which leaves a run of just two.
INSTANTIATE_TEST_SUITE_P(
    WordRuns, RemoveStutters,
    ::testing::Values(TextCase{"I I I think so", "I think so"},
                      TextCase{"very very good", "very very good"},
                      TextCase{"the The THE end", "the end"},
                      // Punctuation is part of the word.
                      TextCase{"no no no.", "no no no."},
                      // Up to two words the text is left as it is; beyond, words are rejoined.
                      TextCase{"one\n\ntwo", "one\n\ntwo"}, TextCase{"a\nb  c", "a b c"}));

// Sentences compare without case or closing mark, so "go home!" repeats "Go home." and the first
// copy stays. Here two copies are enough, unlike the runs of words and characters. In "Hi! ! Hi!"
// the last part is still compared with the first, across the lone mark.
INSTANTIATE_TEST_SUITE_P(
    Sentences, RemoveStutters,
    ::testing::Values(TextCase{"Go home. go home! Stay.", "Go home. Stay."},
                      TextCase{"Yes. Yes. Yes.", "Yes."}, TextCase{"Stop. stop", "Stop."},
                      // A segment without letters is kept and does not reset the comparison.
                      TextCase{"Hi! ! Hi!", "Hi! !"}, TextCase{"好。好。", "好。"}));

// A phrase has two to eight words and needs only one repeat. Case and punctuation are ignored in
// the comparison, and the first copy is the one kept: "We need to, we need to finish" keeps its
// comma. For eight words of "a b" the length four matches first, giving "a b a b"; since the pass
// does not start again, it is not reduced to "a b".
INSTANTIATE_TEST_SUITE_P(
    Phrases, RemoveStutters,
    ::testing::Values(TextCase{"we need to we need to finish", "we need to finish"},
                      TextCase{"We need to, we need to finish", "We need to, finish"},
                      TextCase{"a b a b", "a b"}, TextCase{"x y z a b a b", "x y z a b"},
                      // Single words and the last three words are never collapsed here.
                      TextCase{"w x y y", "w x y y"},
                      // The longest length is tried first, and one pass collapses it once.
                      TextCase{"a b a b a b a b", "a b a b"},
                      TextCase{"a b c d e f g h a b c d e f g h", "a b c d e f g h"},
                      // Nine words are more than the longest phrase tried.
                      TextCase{"a b c d e f g h i a b c d e f g h i",
                               "a b c d e f g h i a b c d e f g h i"}));

class TidyPunctuation : public ::testing::TestWithParam<TextCase> {};

TEST_P(TidyPunctuation, RepairsCommasAndTrimsTheEnds) {
  EXPECT_EQ(tidy_punctuation(GetParam().input), GetParam().expected);
}

// A run of commas keeps its first one, whatever the mix: "a,、，b" becomes "a,b". A comma right
// before a closing mark is dropped but the space ahead of it stays, so "wait ,!" becomes "wait !".
// Line breaks turn into plain spaces here, so text that must keep its lines cannot go through this
// function.
INSTANTIATE_TEST_SUITE_P(Commas, TidyPunctuation,
                         ::testing::Values(TextCase{" ,Hello ,, world ,. ", "Hello , world ."},
                                           TextCase{"好，，很好，。", "好，很好。"},
                                           TextCase{"good,.", "good."}, TextCase{"a,、，b", "a,b"},
                                           TextCase{"wait ,!", "wait !"},
                                           TextCase{",  the  button", "the button"},
                                           TextCase{"a\n\nb\tc", "a b c"}, TextCase{"", ""},
                                           TextCase{" \n ", ""}));

// Periods are trimmed at the start only; question and exclamation marks never.
INSTANTIATE_TEST_SUITE_P(Ends, TidyPunctuation,
                         ::testing::Values(TextCase{"...Hello...", "Hello..."},
                                           TextCase{"。，、\u3000Hello、，, ", "Hello"},
                                           TextCase{"?Hello!", "?Hello!"}, TextCase{"Hi!!", "Hi!!"},
                                           TextCase{"Hello ,", "Hello"}, TextCase{"好。", "好。"},
                                           TextCase{",.,", ""}));

class CollapseWhitespace : public ::testing::TestWithParam<TextCase> {};

TEST_P(CollapseWhitespace, MakesEveryRunOneSpace) {
  EXPECT_EQ(collapse_whitespace(GetParam().input), GetParam().expected);
}

// The no-break space, the ideographic space and the line separator count as whitespace too. The
// ends are not trimmed: " a " comes back as it was.
INSTANTIATE_TEST_SUITE_P(Runs, CollapseWhitespace,
                         ::testing::Values(TextCase{"a \t\n b", "a b"}, TextCase{" a ", " a "},
                                           TextCase{"a\u00a0\u3000\u2028b", "a b"},
                                           TextCase{"", ""}));

class TidyWhitespace : public ::testing::TestWithParam<TextCase> {};

TEST_P(TidyWhitespace, KeepsLinesAndAtMostOneBlankLine) {
  EXPECT_EQ(tidy_whitespace(GetParam().input), GetParam().expected);
}

// Lines holding only spaces count as blank, so "a\n \n \nb" shrinks to a single blank line. Spaces
// at the end of a line go, but one at its start stays, as before "line two".
INSTANTIATE_TEST_SUITE_P(
    Lines, TidyWhitespace,
    ::testing::Values(TextCase{"a\n\n\n\nb", "a\n\nb"}, TextCase{"a\t\tb", "a b"},
                      TextCase{"a   \nb", "a\nb"}, TextCase{"a\n \n \nb", "a\n\nb"},
                      TextCase{"line  one \n\n\n\n line two", "line one\n\n line two"}));

// Input that is not valid UTF-8 must neither break an operation nor lose the bytes.
struct MalformedCase {
  // An operation given an extra parameter, even a defaulted one, would no longer convert to this
  // pointer type.
  TextOperation operation;
  std::string input;
  std::string expected;
};

class MalformedInput : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedInput, KeepsTheBrokenBytesAndCleansTheRest) {
  EXPECT_EQ(GetParam().operation(GetParam().input), GetParam().expected);
}

// An invalid byte is no letter, so "\xff um" still loses its filler. Three equal broken words
// collapse like normal ones, yet "\x80. \x80." stays because its sentences hold no letters.
// "\xe5\xa5" is a 好 cut short; it must not count as a third copy, or the pair before it would
// shrink.
INSTANTIATE_TEST_SUITE_P(
    Bytes, MalformedInput,
    ::testing::Values(MalformedCase{remove_fillers, "\xff um ok", "\xff  ok"},
                      MalformedCase{remove_fillers, "\xe4\xb8", "\xe4\xb8"},
                      MalformedCase{remove_stutters, "\xff \xff \xff", "\xff"},
                      MalformedCase{remove_stutters, "好好\xe5\xa5", "好好\xe5\xa5"},
                      MalformedCase{remove_stutters, "\x80. \x80.", "\x80. \x80."},
                      MalformedCase{tidy_punctuation, " ,\xc0\xaf, ", "\xc0\xaf"},
                      MalformedCase{tidy_punctuation, "\xed\xa0\x80,", "\xed\xa0\x80"},
                      MalformedCase{collapse_whitespace, "\xff \t \x80", "\xff \x80"}));

// Whole dictations of about 100 KB are cleaned in one piece.
struct LongCase {
  TextOperation operation;
  std::string unit;
  std::string expected_unit;
  // What the last unit leaves. It differs from expected_unit when the operation treats the end of
  // the text specially: tidy_punctuation turns "ok ,, " into "ok , " in the middle, but trims the
  // final one to "ok".
  std::string expected_tail;
};

class LongDictation : public ::testing::TestWithParam<LongCase> {};

TEST_P(LongDictation, IsCleanedWhole) {
  // With units of 4 to 22 bytes this makes inputs of 48,000 to 264,000 bytes. The size guards
  // against cleaning that stops part way or handles the text in pieces, where a unit split at a
  // border would come out wrong.
  constexpr std::size_t k_units = 12000;
  const auto& c = GetParam();
  EXPECT_EQ(c.operation(repeat(c.unit, k_units)),
            repeat(c.expected_unit, k_units - 1) + c.expected_tail);
}

// In the stutter row six words is the longest length up to eight that fits a three-word pattern,
// so two units, twelve words, become six. 12,000 units of six words therefore leave 36,000 words,
// which is "we need to" 12,000 times.
INSTANTIATE_TEST_SUITE_P(
    Operations, LongDictation,
    ::testing::Values(LongCase{remove_fillers, "um like ", "  ", "  "},
                      LongCase{remove_markers, "[00:12] x ", " x ", " x "},
                      // Every twelve words collapse to six: "we need to" is half as often.
                      LongCase{remove_stutters, "we need to we need to ", "we need to ",
                               "we need to"},
                      LongCase{tidy_punctuation, "ok ,, ", "ok , ", "ok"},
                      LongCase{collapse_whitespace, "a \t\n", "a ", "a "},
                      LongCase{tidy_whitespace, "a  \n\n\n\n", "a\n\n", "a\n\n"}));

}  // namespace
}  // namespace quorlet::cleanup
