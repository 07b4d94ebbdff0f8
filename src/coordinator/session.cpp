/*
 * Turns session values into the forms pages read: phases become fixed names, with Idle for a value
 * outside the enum, and drafts become ordered JSON.
 */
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

}  // namespace quorlet::coordinator
