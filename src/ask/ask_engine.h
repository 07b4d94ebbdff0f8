#pragma once

// What an Ask request asks for and its answer: an e-mail composed from the selection, a
// translation, or a question or instruction for the model.

#include <functional>
#include <string>
#include <string_view>

#include "ask/ask_state.h"
#include "core/error.h"
#include "supabase/functions.h"

namespace quorlet::ask {

// One request to the backend's chat function on the user's behalf; the error is its text.
using Chat = std::function<Result<std::string>(const supabase::ChatRequest& request)>;

// The text in `target_language` (an English language name), cleaned like every answer.
Result<std::string> translate_for_ask(const Chat& chat, std::string_view text,
                                      std::string_view target_language);

// The answer to the instruction, with or without a selection; the result has no window. A
// translation with nothing to translate is a result with its error, not a failure; a failure
// is a chat request's error text.
Result<ask::AskResult> ask_engine(const Chat& chat, std::string_view instruction,
                                  std::string_view selection, std::string_view output_language);

}  // namespace quorlet::ask
