/*
 * Builds the two messages of a polish request. The style and level become text keys that select
 * sections of the shared rules, and those sections are joined into the system prompt; the dictated
 * text travels separately, between markers.
 */
#include "polish/prompt.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "rules/shared_rules.h"

namespace quorlet::polish {

namespace {

// The keys must match those the rules use. The switch has no default, so a compiler can warn when
// a new style is left out; the final return covers values outside the enum.
std::string_view style_key(PolishStyle style) {
  switch (style) {
    case PolishStyle::VibeCoding:
      return "vibeCoding";
    case PolishStyle::Formal:
      return "formal";
    case PolishStyle::Concise:
      return "concise";
  }
  return "concise";
}

// Both views point to string literals, so the struct can be copied and returned without owning any
// text.
struct LevelParagraph {
  std::string_view key;
  std::string_view built_in;
};

std::optional<LevelParagraph> level_paragraph(PolishLevel level) {
  switch (level) {
    case PolishLevel::None:
      return std::nullopt;
    case PolishLevel::Soft:
      return LevelParagraph{
          "soft",
          "LEVEL: Light. Fix grammar, spelling, punctuation. Remove filler words. Keep the "
          "speaker's voice."};
    case PolishLevel::Medium:
      return LevelParagraph{
          "medium",
          "LEVEL: Moderate. Restructure awkward phrasing. Resolve self-corrections to final "
          "intent. Rephrase for readability."};
    case PolishLevel::High:
      return LevelParagraph{
          "high",
          "LEVEL: Full rewrite. Crisp professional language. Resolve all hesitations. Output "
          "should read as if perfectly spoken."};
  }
  return std::nullopt;
}

}  // namespace

std::string build_polish_prompt(PolishStyle style, PolishLevel level) {
  // For level none this is empty, which has two effects: the rules are asked with an empty level
  // key, and no level paragraph is added.
  const auto paragraph = level_paragraph(level);
  const auto sections =
      rules::polish_prompt_sections(style_key(style), paragraph ? paragraph->key : "");

  std::vector<std::string> paragraphs = sections.base_rules;
  paragraphs.insert(paragraphs.end(), sections.style_instructions.begin(),
                    sections.style_instructions.end());
  if (paragraph) {
    // The wording from the rules wins; the built-in one is used only when they give none for this
    // level.
    paragraphs.push_back(sections.level_instruction.value_or(std::string(paragraph->built_in)));
  }
  paragraphs.insert(paragraphs.end(), sections.touchup_rules.begin(), sections.touchup_rules.end());

  std::string prompt;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    // The separator goes before every paragraph but the first, so three paragraphs get two
    // separators and the prompt neither starts nor ends with a blank line.
    if (i > 0) prompt += "\n\n";
    prompt += paragraphs[i];
  }
  return prompt;
}

// clean_polish_output strips these same markers as literals, in case the model repeats them;
// change them in both places.
std::string polish_user_message(const std::string& text) {
  return "[START]\n" + text + "\n[END]";
}

}  // namespace quorlet::polish
