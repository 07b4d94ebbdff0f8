#pragma once

// What the five hotkeys of the desktop do: the coordinator's operations and Ask's.

#include <memory>

#include "ask/ask_flow.h"
#include "coordinator/coordinator.h"
#include "hotkey/listener.h"

namespace quorlet::program {

// Dictation and translation toggle, hold to talk, note and Ask.
hotkey::HotkeyActions hotkey_actions(std::shared_ptr<coordinator::Coordinator> coordinator,
                                     const ask::AskServices& ask_services);

}  // namespace quorlet::program
