#pragma once

// The page commands answered by the coordinator.

#include <memory>

#include "commands/dispatcher.h"
#include "coordinator/coordinator.h"

namespace quorlet::coordinator {

// cmd_toggle_recording, cmd_toggle_notes_recording, cmd_get_state, cmd_get_overlay_state and
// cmd_get_note_draft.
void register_coordinator_commands(commands::Dispatcher& dispatcher,
                                   std::shared_ptr<Coordinator> coordinator);

}  // namespace quorlet::coordinator
