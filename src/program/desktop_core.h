#pragma once

// What every desktop form of the program runs on its devices: the coordinator (the recording
// session and the overlay) with its background threads, Ask, and the command table the pages
// call.

#include <memory>

#include "ask/ask_flow.h"
#include "ask/ask_state.h"
#include "commands/commands.h"
#include "commands/dispatcher.h"
#include "coordinator/background.h"
#include "coordinator/coordinator.h"
#include "platform/shell.h"
#include "program/profile.h"
#include "program/system_forms.h"

namespace quorlet::program {

// Members are destroyed in reverse: the commands first, the background threads (joined) after
// the coordinator they serve.
class DesktopCore {
 public:
  DesktopCore(platform::Shell& shell, const Devices& devices, const Profile& profile);
  DesktopCore(const DesktopCore&) = delete;
  DesktopCore& operator=(const DesktopCore&) = delete;

  ask::AskState ask_state;
  const ask::AskServices ask_services;
  coordinator::OwnedThreads background;
  const std::shared_ptr<coordinator::Coordinator> coordinator;
  commands::Dispatcher dispatcher;

 private:
  commands::CommandContext context_;
};

}  // namespace quorlet::program
