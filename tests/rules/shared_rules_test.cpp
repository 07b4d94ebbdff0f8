/*
 * Compares the shared rule functions with answers written out in full here, so an edit to the rule
 * data needs the same edit in this test. The functions are called directly, with nothing set up
 * beforehand and no state carried from one test to the next. Where one function has many inputs, a
 * row struct, a fixture and a table go together: the table feeds rows to the fixture and a single
 * test body reads them through GetParam(). The last test differs in kind, since it expects the
 * program itself to end.
 */
#include "rules/shared_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorlet::rules {
namespace {

using Words = std::vector<std::string>;

const Words k_universal = {"um", "uh", "hmm", "hm", "嗯", "呃", "äh", "euh", "ehm"};

// Takes its list by value, so the braces at the call build a vector this function can extend and
// return. The language's own words come first: for "zh", 5 words plus 9 universal ones give 14,
// with 嗯 and 呃 present twice.
Words followed_by_universal(Words words) {
  words.insert(words.end(), k_universal.begin(), k_universal.end());
  return words;
}

struct FillerCase {
  std::string language;
  Words expected;
};

// GoogleTest finds this by argument lookup and uses it to describe the row in its output. The
// quotes keep the empty language visible.
void PrintTo(const FillerCase& c, std::ostream* os) {
  *os << '"' << c.language << '"';
}

class FillerWordList : public ::testing::TestWithParam<FillerCase> {};

TEST_P(FillerWordList, IsTheLanguageListThenTheUniversalOne) {
  EXPECT_EQ(filler_word_list(GetParam().language), GetParam().expected);
}

// The lookup is exact, so "EN" gets the universal list just as the unknown "xx" does;
// resolve_language below is looser and takes "FR" for French.
INSTANTIATE_TEST_SUITE_P(
    Languages, FillerWordList,
    ::testing::Values(
        // Duplicates stay: "um", "uh", "hmm" and "hm" come twice.
        FillerCase{"en", followed_by_universal({"um", "uh", "uh huh", "hmm", "hm", "like",
                                                "you know", "i mean", "so yeah", "yeah so",
                                                "right so", "well basically", "basically"})},
        FillerCase{"zh", followed_by_universal({"嗯", "呃", "就是说", "然后就是", "怎么说呢"})},
        FillerCase{"ko", followed_by_universal({"음", "어", "그러니까", "뭐랄까", "있잖아"})},
        FillerCase{"xx", k_universal}, FillerCase{"EN", k_universal}, FillerCase{"", k_universal}));

struct ResolveCase {
  std::string text;
  std::optional<Language> expected;
};

void PrintTo(const ResolveCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class ResolveLanguage : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveLanguage, MatchesCodeOrNameIgnoringCase) {
  EXPECT_EQ(resolve_language(GetParam().text), GetParam().expected);
}

// Surrounding blanks and case do not count in the match, and the answer carries the listed
// spelling: "zh-tw" gives the code "zh-TW". Plain "Chinese" is not a listed name, yet it gives
// "zh" with the name "Chinese (Simplified)".
INSTANTIATE_TEST_SUITE_P(
    Texts, ResolveLanguage,
    ::testing::Values(ResolveCase{" same ", std::nullopt}, ResolveCase{"SAME", std::nullopt},
                      ResolveCase{"", std::nullopt}, ResolveCase{" \t\n", std::nullopt},
                      ResolveCase{"Chinese", Language{"zh", "Chinese (Simplified)"}},
                      ResolveCase{" chinese ", Language{"zh", "Chinese (Simplified)"}},
                      ResolveCase{"chinese (traditional)",
                                  Language{"zh-TW", "Chinese (Traditional)"}},
                      ResolveCase{"zh-tw", Language{"zh-TW", "Chinese (Traditional)"}},
                      ResolveCase{"French", Language{"fr", "French"}},
                      ResolveCase{"fr", Language{"fr", "French"}},
                      ResolveCase{"FR", Language{"fr", "French"}},
                      ResolveCase{"japanese", Language{"ja", "Japanese"}},
                      ResolveCase{"Maori", Language{"mi", "Maori"}},
                      ResolveCase{"Auto", std::nullopt}, ResolveCase{"Klingon", std::nullopt},
                      // Native names are not looked at.
                      ResolveCase{"Deutsch", std::nullopt}));

TEST(ChatDefaults, ComeFromTheProvidersFile) {
  const auto defaults = chat_defaults();
  EXPECT_EQ(defaults.model, "google/gemini-2.5-flash");
  EXPECT_EQ(defaults.online_model, "google/gemini-2.5-flash:online");
  EXPECT_EQ(defaults.web_fallback_sentinel, "NEED_WEB");
}

TEST(TargetLanguageAliases, AreSortedByAliasBytes) {
  // Byte order puts the aliases in Chinese characters last, because their UTF-8 bytes start at
  // 0xE4 or above while ASCII letters end at 0x7A. 日文 precedes 日语 because they share their first
  // three bytes and then 0xE6 is below 0xE8.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"bahasa melayu", "Malay"},
      {"chinese", "Chinese"},
      {"english", "English"},
      {"french", "French"},
      {"german", "German"},
      {"japanese", "Japanese"},
      {"korean", "Korean"},
      {"malay", "Malay"},
      {"simplified chinese", "Chinese (Simplified)"},
      {"spanish", "Spanish"},
      {"traditional chinese", "Chinese (Traditional)"},
      {"中文", "Chinese"},
      {"日文", "Japanese"},
      {"日语", "Japanese"},
      {"韩文", "Korean"},
  };
  EXPECT_EQ(target_language_aliases(), expected);
}

// Vector equality makes position count as well as content, so moving a language fails the test
// even when the set of sixty stays the same.
TEST(LanguageList, HasTheSixtyLanguagesInFileOrder) {
  const std::vector<Language> expected = {
      {"en", "English"},
      {"zh", "Chinese (Simplified)"},
      {"zh-TW", "Chinese (Traditional)"},
      {"ms", "Malay"},
      {"ja", "Japanese"},
      {"ko", "Korean"},
      {"fr", "French"},
      {"de", "German"},
      {"es", "Spanish"},
      {"pt", "Portuguese"},
      {"it", "Italian"},
      {"ru", "Russian"},
      {"th", "Thai"},
      {"vi", "Vietnamese"},
      {"id", "Indonesian"},
      {"hi", "Hindi"},
      {"ar", "Arabic"},
      {"tr", "Turkish"},
      {"nl", "Dutch"},
      {"pl", "Polish"},
      {"sv", "Swedish"},
      {"da", "Danish"},
      {"no", "Norwegian"},
      {"fi", "Finnish"},
      {"el", "Greek"},
      {"he", "Hebrew"},
      {"hu", "Hungarian"},
      {"cs", "Czech"},
      {"ro", "Romanian"},
      {"bg", "Bulgarian"},
      {"uk", "Ukrainian"},
      {"hr", "Croatian"},
      {"sr", "Serbian"},
      {"sk", "Slovak"},
      {"sl", "Slovenian"},
      {"et", "Estonian"},
      {"lv", "Latvian"},
      {"lt", "Lithuanian"},
      {"ca", "Catalan"},
      {"gl", "Galician"},
      {"bn", "Bengali"},
      {"ta", "Tamil"},
      {"kn", "Kannada"},
      {"mr", "Marathi"},
      {"ur", "Urdu"},
      {"ne", "Nepali"},
      {"fa", "Persian"},
      {"tl", "Tagalog"},
      {"sw", "Swahili"},
      {"af", "Afrikaans"},
      {"cy", "Welsh"},
      {"is", "Icelandic"},
      {"hy", "Armenian"},
      {"az", "Azerbaijani"},
      {"be", "Belarusian"},
      {"bs", "Bosnian"},
      {"kk", "Kazakh"},
      {"mk", "Macedonian"},
      {"mi", "Maori"},
      {"ka", "Georgian"},
  };
  EXPECT_EQ(language_list(), expected);
}

TEST(IntentKeywords, ComeFromTheAskSection) {
  // The parentheses around Words{...} keep the preprocessor from taking the commas inside the
  // braces as further macro arguments.
  EXPECT_EQ(translate_intent_keywords(), (Words{"translate", "translation", "translate this",
                                                "translate it", "翻译", "翻譯", "翻訳", "번역"}));
  EXPECT_EQ(
      email_intent_keywords(),
      (Words{"write an email", "draft an email", "reply to this email", "respond to this email",
             "polish this email", "写邮件", "回复邮件", "回邮件", "润色邮件"}));
}

// Only the number of style lines is compared, so a reworded style passes; the level instruction is
// compared word for word.
struct PromptCase {
  std::string style;
  std::string level;
  std::size_t style_lines;
  std::optional<std::string> level_instruction;
};

class PolishPromptSections : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PolishPromptSections, PickTheStyleAndLevel) {
  const auto& c = GetParam();
  const auto sections = polish_prompt_sections(c.style, c.level);
  // Base and touch-up rules are checked alike for each row, whatever its style and level. The size
  // checks are ASSERTs because front() and back() on an empty list would be undefined behaviour.
  ASSERT_EQ(sections.base_rules.size(), 5u);
  EXPECT_EQ(sections.base_rules.front(),
            "You are a dictation text editor. You receive raw speech-to-text and clean it up.");
  ASSERT_EQ(sections.touchup_rules.size(), 4u);
  EXPECT_EQ(sections.touchup_rules.back(),
            "Protect language lock: do not translate during polish.");
  EXPECT_EQ(sections.style_instructions.size(), c.style_lines);
  EXPECT_EQ(sections.level_instruction, c.level_instruction);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, PolishPromptSections,
    ::testing::Values(
        PromptCase{"vibeCoding", "soft", 5,
                   "LEVEL: Light. Fix grammar, spelling, punctuation. Remove filler words. Keep "
                   "the speaker's voice."},
        // "none" has an instruction, and it is empty; an unknown level has none.
        PromptCase{"formal", "none", 5, ""}, PromptCase{"unknown", "extreme", 0, std::nullopt}));

TEST(LoadRuleFileDeathTest, InvalidJsonEndsTheProgramNamingTheFile) {
  // The statement runs in a child process, and the pattern is a regular expression matched against
  // its stderr, hence the escaped dot. The lone brace is JSON that never closes.
  EXPECT_DEATH(load_rule_file("x.json", "{"), "invalid shared rule x\\.json: ");
}

}  // namespace
}  // namespace quorlet::rules
