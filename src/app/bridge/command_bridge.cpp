/*
 * Parses each page message and sends it one of four ways: commands to the handler, shell requests
 * to the window or browser, events to all windows, and bad messages to the log. Commands and shell
 * requests are answered through the sink under the sender's label and the call's own id, which is
 * how a page matches replies that finish out of order.
 */
#include "app/bridge/command_bridge.h"

#include <exception>
#include <memory>

#include "app/bridge/bridge_protocol.h"
#include "app/bridge/page_policy.h"
#include "core/log.h"

namespace quorlet::app {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A handler that throws must not unwind through the GTK main loop or a worker thread.
Result<ordered_json> run_guarded(const CommandHandler& commands, const std::string& name,
                                 const json& args) {
  // Turns the exception into an error result, so the page still gets a reply to its call.
  try {
    return commands.run(name, args);
  } catch (const std::exception& e) {
    log::error(log::k_lib, "command {} failed unexpectedly: {}", name, e.what());
    return Error{name + " failed unexpectedly"};
  }
}

}  // namespace

CommandBridge::CommandBridge(CommandHandler commands, TaskRunner& tasks, platform::Shell& shell,
                             platform::UrlOpener& browser, PageSink to_page)
    : commands_(std::move(commands)),
      tasks_(tasks),
      shell_(shell),
      browser_(browser),
      to_page_(std::move(to_page)) {}

void CommandBridge::receive(std::string_view label, std::string_view message) {
  auto parsed = parse_page_message(message);

  if (auto* call = std::get_if<CommandCall>(&parsed)) {
    // A synchronous command runs right here and holds up the calling thread until it is done.
    if (!commands_.is_async(call->name)) {
      to_page_(label, reply_message(call->id, run_guarded(commands_, call->name, call->args)));
      return;
    }
    // The worker runs after this method has returned, so the call moves to shared storage and the
    // label is copied from its view. Both callbacks capture `this`, so the bridge must outlive its
    // running tasks.
    auto shared = std::make_shared<CommandCall>(std::move(*call));
    tasks_.run([this, shared] { return run_guarded(commands_, shared->name, shared->args); },
               [this, window = std::string(label), id = shared->id](Result<ordered_json> outcome) {
                 to_page_(window, reply_message(id, outcome));
               });
    return;
  }

  if (auto* request = std::get_if<ShellRequest>(&parsed)) {
    to_page_(label,
             reply_message(request->id, run_shell_request(label, request->name, request->args)));
    return;
  }

  if (auto* event = std::get_if<PageEvent>(&parsed)) {
    // Events carry no id and get no reply.
    shell_.emit_all(event->name, event->payload);
    return;
  }

  const auto& bad = std::get<BadMessage>(parsed);
  log::warn(log::k_lib, "page message from window {} dropped: {}", label, bad.reason);
  // Without a readable id there is no call to answer, so the log entry is the only trace.
  if (bad.id) to_page_(label, reply_message(*bad.id, Error{bad.reason}));
}

Result<ordered_json> CommandBridge::run_shell_request(std::string_view label, std::string_view name,
                                                      const json& args) {
  if (name == "hide_window") {
    // Hides the window that sent the request; a page cannot name another one.
    if (auto hidden = shell_.hide(label); !hidden) return hidden.error();
    // A default value is JSON null, so the page receives `"result":null`.
    return ordered_json();
  }
  if (name == "open_url") {
    const auto url = args.find("url");
    if (url == args.end() || !url->is_string()) return Error{"open_url needs a text url"};
    const auto& text = url->get_ref<const std::string&>();
    // The address is checked before it reaches the system's opener; any other decision is refused
    // with an error.
    if (decide_url(text) != UrlAction::open_in_browser) {
      return Error{"only web and mail addresses open in the browser"};
    }
    if (auto opened = browser_.open_url(text); !opened) return opened.error();
    return ordered_json();
  }
  return Error{"unknown shell request: " + std::string(name)};
}

}  // namespace quorlet::app
