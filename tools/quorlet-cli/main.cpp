// quorlet-cli: runs one page command headlessly, through the same dispatcher the windows use,
// against the current user's data directory.

#include <cstdio>
#include <iostream>
#include <string_view>

#include "commands/commands.h"
#include "core/log.h"
#include "platform/linux/linux_app_data_dir.h"
#include "platform/linux/linux_autostart.h"
#include "platform/linux/linux_secret_protector.h"

namespace {

using nlohmann::json;

constexpr const char* k_usage =
    "usage: quorlet-cli invoke COMMAND [JSON-OBJECT]\n"
    "       quorlet-cli commands\n\n"
    "invoke runs COMMAND with the arguments of JSON-OBJECT (none: {}) and prints its JSON\n"
    "result, or its error text on standard error with exit status 1.\n"
    "commands lists the command names.\n";

int usage_error(std::string_view message) {
  std::cerr << message << "\n\n" << k_usage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  quorlet::log::init_from_environment();
  const std::string_view action = argc > 1 ? argv[1] : "";
  if (action == "--help" || action == "-h") {
    std::cout << k_usage;
    return 0;
  }
  if (action != "invoke" && action != "commands") return usage_error("unknown action");
  if ((action == "commands" && argc != 2) || (action == "invoke" && (argc < 3 || argc > 4))) {
    return usage_error("wrong number of arguments");
  }

  json arguments = json::object();
  if (action == "invoke" && argc == 4) {
    arguments = json::parse(argv[3], nullptr, /*allow_exceptions=*/false);
    if (arguments.is_discarded() || !arguments.is_object()) {
      return usage_error("the arguments must be one JSON object");
    }
  }

  quorlet::platform::LinuxAppDataDir data_dir;
  quorlet::platform::LinuxSecretProtector protector;
  quorlet::platform::LinuxAutostart autostart;
  quorlet::stores::Stores stores(data_dir, protector, autostart);
  quorlet::commands::CommandContext context{stores};
  quorlet::commands::Dispatcher dispatcher;
  quorlet::commands::register_commands(dispatcher, context);

  if (action == "commands") {
    for (const auto& name : dispatcher.names())
      std::cout << name << "\n";
    return 0;
  }
  auto result = dispatcher.invoke(argv[2], arguments);
  if (!result) {
    std::cerr << result.error().text << "\n";
    return 1;
  }
  std::cout << result->dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
  return 0;
}
