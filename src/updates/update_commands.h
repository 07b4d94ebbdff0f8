#pragma once

// The page commands of the updater.

#include "commands/dispatcher.h"
#include "platform/shell.h"
#include "updates/updater.h"

namespace quorlet::updates {

inline constexpr std::string_view k_update_progress_event = "update-progress";

// cmd_update_check → {"version","body"} or null; cmd_update_install → null once installed,
// sending its download progress to every window as the event "update-progress". Both block on
// the network, so they belong on the worker pool.
void register_update_commands(commands::Dispatcher& dispatcher, Updater& updater,
                              platform::Shell& shell);

}  // namespace quorlet::updates
