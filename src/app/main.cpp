// The desktop program: one instance, four page windows, the tray, the command bridge.

#include <glib.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/command_bridge.h"
#include "app/gtask_runner.h"
#include "app/gtk_shell.h"
#include "app/main_window.h"
#include "app/page_policy.h"
#include "app/pages.h"
#include "app/tray.h"
#include "core/log.h"
#include "platform/linux/linux_single_instance.h"
#include "platform/linux/linux_url_opener.h"

namespace {

using namespace quorlet;

// Names the per-user storage of the page views.
constexpr const char* k_app_identifier = "app.quorlet.windows";
constexpr std::string_view k_icon_page = "quorlet.svg";

std::filesystem::path user_dir(const char* base) {
  return std::filesystem::path(base) / k_app_identifier;
}

// The indicator reads its icon from a file; keep a copy of the built-in one in the cache.
std::filesystem::path write_tray_icon() {
  const auto path = user_dir(g_get_user_cache_dir()) / "icons" / k_icon_page;
  const auto* icon = app::find_page(k_icon_page);
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(icon->content.data(), static_cast<std::streamsize>(icon->content.size()));
  return path;
}

// The command table is not part of this program yet: every command is unknown.
app::CommandHandler command_table() {
  return {
      .run = [](std::string_view name, const nlohmann::json&) -> Result<nlohmann::ordered_json> {
        return Error{"unknown command: " + std::string(name)};
      },
      .is_async = [](std::string_view) { return false; },
  };
}

}  // namespace

int main() {
  const auto started = std::chrono::steady_clock::now();
  log::init_from_environment();

  platform::LinuxSingleInstance instance;
  if (!instance.acquire()) {
    log::info(log::k_lib, "another Quorlet instance is already running; exiting");
    return 0;
  }

  // Command-line arguments are ignored, GTK's own included.
  if (!gtk_init_check(nullptr, nullptr)) {
    log::error(log::k_lib, "error while running Quorlet");
    return 1;
  }

  platform::LinuxUrlOpener browser;
  app::GtkShell shell({.content_security_policy =
                           app::content_security_policy(QUORLET_MAKER_URL, QUORLET_BACKEND_URL),
                       .data_directory = user_dir(g_get_user_data_dir()),
                       .cache_directory = user_dir(g_get_user_cache_dir())},
                      browser);
  app::GTaskRunner workers;
  app::CommandBridge bridge(command_table(), workers, shell, browser,
                            [&shell](std::string_view label, const std::string& script) {
                              shell.run_script(label, script);
                            });
  shell.set_message_handler([&bridge](std::string_view label, std::string_view message) {
    bridge.receive(label, message);
  });

  // Setup step: the tray first, then the rest.
  app::Tray tray({.open = [&shell] { app::open_main_window(shell); },
                  // The recording coordinator connects here.
                  .toggle_recording = {},
                  .quit = [&shell] { shell.exit(0); }},
                 write_tray_icon());
  log::info(log::k_lib, "tray set up {} ms after start",
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  started)
                .count());

  return shell.run();
}
