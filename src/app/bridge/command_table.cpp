/*
 * Wraps a dispatcher in two closures that hold it by reference, so the dispatcher must outlive the
 * returned table and its copies.
 */
#include "app/bridge/command_table.h"

namespace quorlet::app {

CommandHandler command_table(const commands::Dispatcher& dispatcher) {
  return CommandHandler{
      .run = [&dispatcher](std::string_view name,
                           const nlohmann::json& args) { return dispatcher.invoke(name, args); },
      .is_async =
          [&dispatcher](std::string_view name) {
            return dispatcher.runs(name) == commands::Runs::OnWorker;
          },
  };
}

}  // namespace quorlet::app
