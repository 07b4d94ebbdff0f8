#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorlet::ask {

// An instruction that asks for a translation: into which language, and of what.
struct TranslateIntent {
  std::string code;
  std::string name;
  // The selection, or the text spoken after the keyword; none when the instruction only
  // points at a selection that is not there ("translate this").
  std::optional<std::string> text;

  bool operator==(const TranslateIntent&) const = default;
};

// None unless the instruction holds a translate keyword. The target is the language the
// instruction names, else `output_language`, else English.
std::optional<TranslateIntent> detect_translate_intent(std::string_view instruction,
                                                       std::string_view selection,
                                                       std::string_view output_language);

}  // namespace quorlet::ask
