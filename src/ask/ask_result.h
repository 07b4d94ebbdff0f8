#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace quorlet::ask {

inline constexpr std::string_view k_ask_window = "ask";
inline constexpr std::string_view k_ask_result_event = "ask-result";

// What an Ask request produced, as the Ask window shows it.
struct AskResult {
  std::string mode = "ask";  // "ask" or "translate"
  std::string instruction;
  // What the request worked on; for a translation, the text translated.
  std::string selected_text;
  // Empty while the request runs and when it failed.
  std::string answer;
  // The X window (or Windows window handle) the user was in when the request began.
  std::optional<std::int64_t> previous_window;
  bool used_web = false;
  std::optional<std::string> target_language;
  std::optional<std::string> target_language_code;
  std::optional<std::string> error;

  bool operator==(const AskResult&) const = default;
};

// {"mode", "instruction", "selectedText", "answer", "previousHwnd", "usedWeb",
// "targetLanguage", "targetLanguageCode", "error"}, absent values as null.
nlohmann::ordered_json ask_result_to_json(const AskResult& result);

}  // namespace quorlet::ask
