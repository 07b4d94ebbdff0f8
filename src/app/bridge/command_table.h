#pragma once

#include "app/bridge/command_handler.h"
#include "commands/dispatcher.h"

namespace quorlet::app {

// The dispatcher's commands as the page bridge runs them: the commands it registered to run on
// a worker go to the worker pool, the others run on the UI thread.
CommandHandler command_table(const commands::Dispatcher& dispatcher);

}  // namespace quorlet::app
