#pragma once

#include <string>

namespace quorlet::polish {

enum class PolishLevel { None = 0, Soft = 1, Medium = 2, High = 3 };
enum class PolishStyle { VibeCoding = 0, Formal = 1, Concise = 2 };

// The system prompt of a model polish: base rules, the style's instructions, the level's
// paragraph and the touch-up rules, one blank line between every two paragraphs. The rule file
// is read anew on each call. Level none has no paragraph of its own (no prompt is built for it).
std::string build_polish_prompt(PolishStyle style, PolishLevel level);

// "[START]\n" + text + "\n[END]": the user message that carries the text to rewrite.
std::string polish_user_message(const std::string& text);

}  // namespace quorlet::polish
