#pragma once

// What every desktop form of the program runs on its devices: the recording session with its
// background threads, Ask, and the command table the pages call.

#include <memory>

#include "ask/ask_flow.h"
#include "commands/commands.h"
#include "commands/dispatcher.h"
#include "coordinator/background.h"
#include "coordinator/coordinator.h"
#include "platform/shell.h"
#include "program/profile.h"
#include "program/system_forms.h"

namespace quorlet::program {

// Members are destroyed in reverse: the commands first, the background threads (joined) after
// the session they serve.
class DesktopCore {
 public:
  DesktopCore(platform::Shell& shell, const Devices& devices, const Profile& profile);
  DesktopCore(const DesktopCore&) = delete;
  DesktopCore& operator=(const DesktopCore&) = delete;

  const ask::AskServices ask_services;
  coordinator::OwnedThreads background;
  const std::shared_ptr<coordinator::Coordinator> session;
  commands::Dispatcher dispatcher;

 private:
  commands::CommandContext context_;
};

}  // namespace quorlet::program
