#pragma once

// What the five hotkeys of the desktop do: the bindings come from the settings file at each
// press, the actions are the session's operations.

#include <memory>

#include "ask/ask_flow.h"
#include "coordinator/coordinator.h"
#include "hotkey/listener.h"
#include "stores/settings.h"

namespace quorlet::hotkey_actions {

// The bindings of the settings file, or the defaults' when it cannot be read.
hotkey::Bindings read_bindings(stores::SettingsStore& settings);

// Dictation and translation toggle, hold to talk, note and Ask.
hotkey::HotkeyActions session_actions(std::shared_ptr<coordinator::Coordinator> coordinator,
                                      const ask::AskServices& ask_services);

}  // namespace quorlet::hotkey_actions
