#pragma once

// The vocabulary of a recording session, shared by the coordinator and its flows.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace quorlet::coordinator
