#pragma once

// The table of page commands.

#include "commands/dispatcher.h"
#include "platform/url_opener.h"
#include "stores/stores.h"
#include "supabase/backend.h"

namespace quorlet::commands {

// Everything a command handler can reach.
struct CommandContext {
  stores::Stores& stores;
  // The cloud backend the sign-in commands talk to.
  const supabase::Backend& backend;
  // Where browser sign-in opens the identity provider's page.
  platform::UrlOpener& browser;
};

// Commands that wait on the network, and so run on a worker instead of the UI thread.
bool is_worker_command(std::string_view name);

// Registers every command whose behaviour is built, with the context the handlers use; the
// context must outlive the dispatcher.
void register_commands(Dispatcher& dispatcher, CommandContext& context);

}  // namespace quorlet::commands
