#pragma once

// What every desktop form of the program runs on its devices: the recording session with its
// background threads, Ask, and the command table the pages call.

#include <memory>

#include "ask/ask_flow.h"
#include "commands/commands.h"
#include "commands/dispatcher.h"
#include "coordinator/background.h"
#include "coordinator/coordinator.h"
#include "platform/audio_host.h"
#include "platform/clipboard.h"
#include "platform/foreground.h"
#include "platform/keyboard.h"
#include "platform/shell.h"
#include "platform/url_opener.h"
#include "stores/stores.h"
#include "supabase/backend.h"

namespace quorlet::program {

struct Devices {
  platform::Shell& shell;
  std::shared_ptr<platform::AudioHost> audio_host;
  platform::Clipboard& clipboard;
  platform::Keyboard& keyboard;
  platform::Foreground& foreground;
  platform::UrlOpener& browser;
};

// Members are destroyed in reverse: the commands first, the background threads (joined) after
// the session they serve.
class DesktopCore {
 public:
  DesktopCore(const Devices& devices, stores::Stores& stores, const supabase::Backend& backend);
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
