/*
 * Builds the services every desktop form shares and registers their commands with one dispatcher.
 * The Ask services are made first, because the coordinator receives an Ask flow built on them, and
 * the commands then draw on both.
 */
#include "program/desktop_core.h"

#include "ask/result_actions.h"
#include "coordinator/page_commands.h"
#include "program/session_commands.h"

namespace quorlet::program {

// The order of the members in the class decides the order here: `ask_state` and `background` must
// be declared before what refers to them. The clipboard, keyboard and foreground devices are
// dereferenced at once and must not be null, whereas the audio host is passed on as it is.
DesktopCore::DesktopCore(platform::Shell& shell, const Devices& devices, const Profile& profile)
    : ask_services{.state = ask_state,
                   .shell = shell,
                   .clipboard = *devices.clipboard,
                   .keyboard = *devices.keyboard,
                   .foreground = *devices.foreground,
                   .answers = {.settings = profile.stores.settings,
                               .history = profile.stores.history,
                               .tokens = profile.stores.tokens,
                               .backend = profile.backend}},
      coordinator(coordinator::Coordinator::create(
          {.shell = shell,
           .audio_host = devices.audio_host,
           .clipboard = *devices.clipboard,
           .keyboard = *devices.keyboard,
           .text = {profile.stores.settings, profile.stores.history, profile.stores.snippets,
                    profile.stores.tokens, profile.backend},
           .background = background,
           .ask_flow = ask::ask_flow(ask_services)})),
      context_{profile.stores, profile.backend, profile.browser} {
  // Registration waits for the constructor body because it uses the dispatcher, the context and
  // the coordinator, all of which must exist by then.
  commands::register_commands(dispatcher, context_);
  coordinator::register_coordinator_commands(dispatcher, coordinator);
  ask::register_ask_commands(dispatcher, ask_services);
  register_session_commands(dispatcher, devices, profile.data_dir,
                            desktop_program_beside_this_one("quorlet"));
}

}  // namespace quorlet::program
