#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/command_handler.h"
#include "platform/shell.h"
#include "platform/url_opener.h"

namespace quorlet::app {

// The core's end of the page bridge. Every message arrives on the UI thread together with the
// label of the window whose page sent it; synchronous commands are answered before receive()
// returns, asynchronous ones when their worker finishes.
class CommandBridge {
 public:
  // Runs a script in the page of one window.
  using ScriptSink = std::function<void(std::string_view label, const std::string& script)>;

  CommandBridge(CommandHandler commands, TaskRunner& tasks, platform::Shell& shell,
                platform::UrlOpener& browser, ScriptSink to_page);

  void receive(std::string_view label, std::string_view message);

 private:
  Result<nlohmann::ordered_json> run_shell_request(std::string_view label, std::string_view name,
                                                   const nlohmann::json& args);

  CommandHandler commands_;
  TaskRunner& tasks_;
  platform::Shell& shell_;
  platform::UrlOpener& browser_;
  ScriptSink to_page_;
};

}  // namespace quorlet::app
