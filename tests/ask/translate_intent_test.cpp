/*
 * Feeds instructions, selections and output languages to detect_translate_intent and compares the
 * whole intent it finds: language code, language name and text to translate. Each row of the table
 * is an independent case, and no state is shared between them.
 */
#include "ask/translate_intent.h"

#include <gtest/gtest.h>

namespace quorlet::ask {
namespace {

// The expected value can be empty at two levels: no intent means the instruction asks for no
// translation, while an intent without text means it points at a selection that is not there.
struct IntentCase {
  const char* name;
  const char* instruction;
  const char* selection;
  const char* output_language;
  std::optional<TranslateIntent> expected;
};

class DetectTranslateIntent : public ::testing::TestWithParam<IntentCase> {};

TEST_P(DetectTranslateIntent, FindsTargetAndText) {
  const auto& c = GetParam();
  EXPECT_EQ(detect_translate_intent(c.instruction, c.selection, c.output_language), c.expected);
}

// A selection supplies the text, trimmed; otherwise the text is what remains of the instruction.
// "Translate good morning into French." loses its leading keyword, the language phrase and the
// full stop, leaving "good morning". A keyword further inside stays, as in "please translate
// hola". A language named in the instruction wins over the output language, which is used when
// none is named; "same" then gives English.
INSTANTIATE_TEST_SUITE_P(
    Instructions, DetectTranslateIntent,
    ::testing::Values(
        IntentCase{"NoKeyword", "what time is it", "", "same", std::nullopt},
        IntentCase{"SelectionToJapanese", "translate this to Japanese", "  Good morning  ", "same",
                   TranslateIntent{"ja", "Japanese", "Good morning"}},
        IntentCase{"SpokenTextIntoFrench", "Translate good morning into French.", "", "same",
                   TranslateIntent{"fr", "French", "good morning"}},
        IntentCase{"PointsAtAMissingSelection", "translate this", "", "same",
                   TranslateIntent{"en", "English", std::nullopt}},
        IntentCase{"PointsAtAMissingSelectionWithLanguage", "translate it to German", "", "same",
                   TranslateIntent{"de", "German", std::nullopt}},
        IntentCase{"TraditionalChinese", "translate this to traditional Chinese", "hello", "same",
                   TranslateIntent{"zh-TW", "Chinese (Traditional)", "hello"}},
        IntentCase{"PlainChineseIsSimplified", "translate this to Chinese", "hello", "same",
                   TranslateIntent{"zh", "Chinese (Simplified)", "hello"}},
        IntentCase{"NameWordOfTheTable", "translate this to Portuguese please", "hello", "same",
                   TranslateIntent{"pt", "Portuguese", "hello"}},
        IntentCase{"OutputLanguageWhenNoneIsNamed", "translate it", "hello", "ko",
                   TranslateIntent{"ko", "Korean", "hello"}},
        IntentCase{"EnglishWhenOutputIsSame", "translate it", "hello", "same",
                   TranslateIntent{"en", "English", "hello"}},
        IntentCase{"ChineseInstruction", "翻译成日文", "你好", "same",
                   TranslateIntent{"ja", "Japanese", "你好"}},
        IntentCase{"ChineseInstructionWithSpokenText", "翻译早上好成日文", "", "same",
                   TranslateIntent{"ja", "Japanese", "早上好"}},
        IntentCase{"LongestKeywordIsDropped", "translate this: see you tomorrow to Spanish", "",
                   "same", TranslateIntent{"es", "Spanish", "see you tomorrow"}},
        IntentCase{"KeywordInsideTheSentence", "please translate hola to English", "", "same",
                   TranslateIntent{"en", "English", "please translate hola"}}));

}  // namespace
}  // namespace quorlet::ask
