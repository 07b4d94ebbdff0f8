#pragma once

// The fixed texts an Ask request sends to the model.

#include <chrono>
#include <string>
#include <string_view>

namespace quorlet::ask {

// "Current local date and time from the user's device: Monday, 2026-03-09 14:05:33 +08:00."
// in the user's time zone, with English day names whatever the locale.
std::string date_line(std::chrono::system_clock::time_point now);

// The system text of a question without a selection, and of its web-grounded second attempt.
std::string question_prompt(std::string_view date_line);
std::string web_prompt(std::string_view date_line);

// The system and user texts of an instruction carried out on selected text.
std::string selection_prompt();
std::string selection_request(std::string_view instruction, std::string_view selection);

// The system and user texts of a translation.
std::string translation_prompt(std::string_view target_language);
std::string translation_request(std::string_view text);

}  // namespace quorlet::ask
