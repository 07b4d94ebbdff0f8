#pragma once

// What an Ask session knows besides its recording: the user's application when it began, and
// the result the Ask window shows, which outlives the session.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foreground.h"

namespace quorlet::ask {

// What an Ask session knows of the application the user was in when it began.
struct AskContext {
  std::optional<platform::WindowId> target_window;
  // Trimmed; empty when nothing was selected or the capture failed.
  std::string selection;
  bool operator==(const AskContext&) const = default;
};

// What an Ask request produced, as the Ask window shows it.
struct AskResult {
  std::string mode = "ask";  // "ask" or "translate"
  std::string instruction;
  // What the request worked on; for a translation, the text translated.
  std::string selected_text;
  // Empty while the request runs and when it failed.
  std::string answer;
  std::optional<platform::WindowId> previous_window;
  bool used_web = false;
  std::optional<std::string> target_language;
  std::optional<std::string> target_language_code;
  std::optional<std::string> error;
  bool operator==(const AskResult&) const = default;
};

// {"mode", "instruction", "selectedText", "answer", "previousWindow", "usedWeb",
// "targetLanguage", "targetLanguageCode", "error"} in this order, absent values as null.
nlohmann::ordered_json ask_result_to_json(const AskResult& result);

// Shared by the hotkey, the recording's flow and the Ask window's commands.
class AskState {
 public:
  // The recording session `session` is an Ask session begun in `target_window`.
  void begin(std::uint64_t session, std::optional<platform::WindowId> target_window);
  // The selection captured for the Ask session `session`; dropped once its context was taken or
  // another Ask session began.
  void set_selection(std::uint64_t session, std::string selection);
  // The context of the Ask session that was begun last, leaving none.
  AskContext take_context();

  std::optional<AskResult> result() const;
  // Each stored result gets a number; `replacing` stores only over the result of that number, so
  // work started on an older result cannot overwrite a newer one. Nothing when it was outdated.
  std::optional<std::uint64_t> store_result(const AskResult& result,
                                            std::optional<std::uint64_t> replacing = std::nullopt);

 private:
  mutable std::mutex mutex_;
  std::optional<std::uint64_t> session_;
  AskContext context_;
  std::optional<AskResult> result_;
  std::uint64_t results_stored_ = 0;
};

}  // namespace quorlet::ask
