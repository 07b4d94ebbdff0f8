/*
 * Connects the page's two update commands to the Updater. Checking answers with an update, null or
 * an error; installing checks first, then downloads and installs while each progress step goes out
 * as an event. The handlers keep references, so the updater and the shell must outlive their use
 * by the dispatcher.
 */
#include "updates/update_commands.h"

namespace quorlet::updates {

using nlohmann::ordered_json;

void register_update_commands(commands::Dispatcher& dispatcher, Updater& updater,
                              platform::Shell& shell) {
  dispatcher.add(commands::Runs::OnWorker, "cmd_update_check", {}, "Update | null",
                 [&updater]() -> commands::CommandResult {
                   auto update = updater.check();
                   if (!update) return update.error();
                   if (!*update) return ordered_json(nullptr);
                   return update_to_json(**update);
                 });
  // The check is made again: what is installed is what the feed offers now.
  dispatcher.add(commands::Runs::OnWorker, "cmd_update_install", {}, "null",
                 [&updater, &shell]() -> commands::CommandResult {
                   auto update = updater.check();
                   if (!update) return update.error();
                   // The outer result holds an error, the inner optional a missing update, which
                   // is an error here but null in the check command.
                   if (!*update) return Error{"No update is available."};
                   auto installed =
                       updater.download_and_install(**update, [&shell](const UpdateProgress& step) {
                         shell.emit_all(k_update_progress_event, update_progress_to_json(step));
                       });
                   if (!installed) return installed.error();
                   return ordered_json(nullptr);
                 });
}

}  // namespace quorlet::updates
