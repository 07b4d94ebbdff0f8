/*
 * Binds page command names to the coordinator. The two toggles run on a worker and answer null, so
 * a page learns the outcome from the state queries, which run on the window thread. Each handler
 * holds its own shared pointer, which keeps the coordinator alive as long as the handler exists.
 */
#include "coordinator/page_commands.h"

namespace quorlet::coordinator {

void register_coordinator_commands(commands::Dispatcher& dispatcher,
                                   std::shared_ptr<Coordinator> coordinator) {
  using commands::CommandResult;
  using commands::Runs;
  using nlohmann::ordered_json;

  dispatcher.add(Runs::OnWorker, "cmd_toggle_recording", {}, "null",
                 [coordinator]() -> CommandResult {
                   // Transcribe rules out only the forced translation: an output language named in
                   // the settings still causes one.
                   coordinator->toggle_dictation(DictationMode::Transcribe);
                   return ordered_json(nullptr);
                 });
  dispatcher.add(Runs::OnWorker, "cmd_toggle_notes_recording", {}, "null",
                 [coordinator]() -> CommandResult {
                   coordinator->toggle_note();
                   return ordered_json(nullptr);
                 });
  dispatcher.add(
      Runs::OnWindowThread, "cmd_get_state", {}, "CoreState",
      [coordinator]() -> CommandResult { return ordered_json(phase_name(coordinator->phase())); });
  dispatcher.add(Runs::OnWindowThread, "cmd_get_overlay_state", {}, "OverlayState",
                 [coordinator]() -> CommandResult {
                   return overlay_state_to_json(coordinator->overlay_state());
                 });
  dispatcher.add(Runs::OnWindowThread, "cmd_get_note_draft", {}, "NoteDraft | null",
                 [coordinator]() -> CommandResult {
                   // The draft is optional, and JSON null tells the page that no note is waiting.
                   const auto draft = coordinator->note_draft();
                   return draft ? note_draft_to_json(*draft) : ordered_json(nullptr);
                 });
}

}  // namespace quorlet::coordinator
