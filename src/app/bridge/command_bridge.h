#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/bridge/command_handler.h"
#include "platform/shell.h"
#include "platform/url_opener.h"

namespace quorlet::app {

// The core's end of the page bridge. Every message arrives on the UI thread together with the
// label of the window whose page sent it; synchronous commands are answered before receive()
// returns, asynchronous ones when their worker finishes.
class CommandBridge {
 public:
  // Hands a message (bridge_protocol.h) to the page of one window.
  using PageSink =
      std::function<void(std::string_view label, const nlohmann::ordered_json& message)>;

  CommandBridge(CommandHandler commands, TaskRunner& tasks, platform::Shell& shell,
                platform::UrlOpener& browser, PageSink to_page);

  void receive(std::string_view label, std::string_view message);

 private:
  Result<nlohmann::ordered_json> run_shell_request(std::string_view label, std::string_view name,
                                                   const nlohmann::json& args);

  CommandHandler commands_;
  TaskRunner& tasks_;
  platform::Shell& shell_;
  platform::UrlOpener& browser_;
  PageSink to_page_;
};

}  // namespace quorlet::app
