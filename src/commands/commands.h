#pragma once

// The table of page commands.

#include "commands/dispatcher.h"
#include "stores/stores.h"

namespace quorlet::commands {

// Everything a command handler can reach.
struct CommandContext {
  stores::Stores& stores;
};

// Registers every command whose behaviour is built, with the context the handlers use; the
// context must outlive the dispatcher.
void register_commands(Dispatcher& dispatcher, CommandContext& context);

}  // namespace quorlet::commands
