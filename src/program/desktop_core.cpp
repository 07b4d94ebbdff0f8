#include "program/desktop_core.h"

#include "ask/result_actions.h"
#include "coordinator/page_commands.h"

namespace quorlet::program {

DesktopCore::DesktopCore(const Devices& devices, stores::Stores& stores,
                         const supabase::Backend& backend)
    : ask_services{.shell = devices.shell,
                   .clipboard = devices.clipboard,
                   .keyboard = devices.keyboard,
                   .foreground = devices.foreground,
                   .answers = {.settings = stores.settings,
                               .history = stores.history,
                               .tokens = stores.tokens,
                               .backend = backend}},
      session(coordinator::Coordinator::create(
          {.shell = devices.shell,
           .audio_host = devices.audio_host,
           .clipboard = devices.clipboard,
           .keyboard = devices.keyboard,
           .text = {stores.settings, stores.history, stores.snippets, stores.tokens, backend},
           .background = background,
           .ask_flow = ask::ask_flow(ask_services)})),
      context_{stores, backend, devices.browser} {
  commands::register_commands(dispatcher, context_);
  coordinator::register_coordinator_commands(dispatcher, session);
  ask::register_ask_commands(dispatcher, session, ask_services);
}

}  // namespace quorlet::program
