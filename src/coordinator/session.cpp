#include "coordinator/session.h"

namespace quorlet::coordinator {

std::string_view phase_name(RecordingPhase phase) {
  switch (phase) {
    case RecordingPhase::Idle:
      return "Idle";
    case RecordingPhase::Recording:
      return "Recording";
    case RecordingPhase::Transcribing:
      return "Transcribing";
  }
  return "Idle";
}

nlohmann::ordered_json note_draft_to_json(const NoteDraft& draft) {
  return {{"title", draft.title}, {"body", draft.body}, {"tags", draft.tags}};
}

namespace {

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json ask_result_to_json(const AskResult& result) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["mode"] = result.mode;
  json["instruction"] = result.instruction;
  json["selectedText"] = result.selected_text;
  json["answer"] = result.answer;
  json["previousWindow"] = or_null(result.previous_window);
  json["usedWeb"] = result.used_web;
  json["targetLanguage"] = or_null(result.target_language);
  json["targetLanguageCode"] = or_null(result.target_language_code);
  json["error"] = or_null(result.error);
  return json;
}

}  // namespace quorlet::coordinator
