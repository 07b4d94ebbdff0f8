#pragma once

// What the Ask window does with the current result: copy it, insert it where the user was
// working, translate it; and the page commands for them.

#include <memory>
#include <string_view>

#include "ask/ask_flow.h"
#include "commands/dispatcher.h"

namespace quorlet::ask {

// Lets the window that was brought forward take the focus before the paste.
inline constexpr std::chrono::milliseconds k_insert_focus_delay{120};

// The answer, as it is, on the clipboard.
Result<void> copy_ask_result(const AskServices& services);
// The user's window back in front, then the answer pasted into it.
Result<void> insert_ask_result(const AskServices& services);
// The result's text again, into the language named by a code or an English name. A failed
// translation is a result with its error; the error here is what stops it beforehand.
Result<AskResult> translate_ask_result(const AskServices& services,
                                       std::string_view target_language);

// cmd_get_ask_result, cmd_copy_ask_result, cmd_insert_ask_result, cmd_translate_ask_result.
void register_ask_commands(commands::Dispatcher& dispatcher, const AskServices& services);

}  // namespace quorlet::ask
