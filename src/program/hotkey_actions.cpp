/*
 * Binds each hotkey to a coordinator operation or to Ask; only hold to talk gets a separate start
 * and stop, the others toggle.
 */
#include "program/hotkey_actions.h"

namespace quorlet::program {

using coordinator::DictationMode;

hotkey::HotkeyActions hotkey_actions(std::shared_ptr<coordinator::Coordinator> coordinator,
                                     const ask::AskServices& ask_services) {
  // Each callback shares ownership of the coordinator, but Ask's keeps a mere reference to
  // ask_services, which must outlive the returned actions.
  return {
      .toggle_dictation =
          [coordinator] { coordinator->toggle_dictation(DictationMode::Transcribe); },
      .toggle_translation =
          [coordinator] { coordinator->toggle_dictation(DictationMode::Translate); },
      .start_hold = [coordinator] { coordinator->start_dictation(DictationMode::Transcribe); },
      .stop_hold = [coordinator] { coordinator->stop_recording(DictationMode::Transcribe); },
      .toggle_note = [coordinator] { coordinator->toggle_note(); },
      .toggle_ask = [coordinator, &ask_services] { ask::toggle_ask(*coordinator, ask_services); },
  };
}

}  // namespace quorlet::program
