#pragma once

// The vocabulary of a recording session, shared by the coordinator and its flows.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foreground.h"

namespace quorlet::coordinator {

enum class RecordingPhase { Idle, Recording, Transcribing };

// Whether a dictation is translated; taken from the trigger that stops the recording.
enum class DictationMode { Transcribe, Translate };

// "Idle", "Recording" or "Transcribing".
std::string_view phase_name(RecordingPhase phase);

// The note waiting in the review window.
struct NoteDraft {
  std::string title;
  std::string body;
  std::vector<std::string> tags;
  bool operator==(const NoteDraft&) const = default;
};

// {"title", "body", "tags"} in this order.
nlohmann::ordered_json note_draft_to_json(const NoteDraft& draft);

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

}  // namespace quorlet::coordinator
