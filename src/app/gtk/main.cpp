// The desktop program: one instance, four page windows, the tray, the command bridge.

#include <glib.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/bridge_protocol.h"
#include "app/bridge/page_policy.h"
#include "app/gtk/gtask_runner.h"
#include "app/gtk/gtk_shell.h"
#include "app/gtk/start_environment.h"
#include "app/gtk/tray.h"
#include "core/log.h"
#include "program/desktop.h"
#include "program/start_arguments.h"

namespace {

using namespace quorlet;

// Names the per-user storage of the page views.
constexpr const char* k_app_identifier = "app.quorlet.windows";

// The indicator reads its icon from a file; keep a copy of the built-in one in the cache.
std::filesystem::path write_tray_icon() {
  const auto& icon = app::tray_icon_files().front();
  const auto path = program::local_folder() / "icons" / icon.name;
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(icon.content.data(), static_cast<std::streamsize>(icon.content.size()));
  return path;
}

// A shortcut of the desktop ran `quorlet --action NAME`: the running instance does it.
int hand_over(platform::SingleInstance& instance, platform::DesktopAction action) {
  if (auto handed = instance.hand_over(action); !handed) {
    std::cerr << "quorlet: " << handed.error().text << "; start Quorlet first\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  log::init_from_environment();

  const auto arguments =
      program::parse_start_arguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!arguments) {
    std::cerr << "quorlet: " << arguments.error().text << "\n\n" << program::start_usage();
    return 2;
  }
  if (arguments->kind == program::StartArguments::Kind::Help) {
    std::cout << program::start_usage();
    return 0;
  }
  const auto instance = program::single_instance();
  if (arguments->action) return hand_over(*instance, *arguments->action);
  if (!instance->acquire()) {
    log::info(log::k_lib, "another Quorlet instance is already running; exiting");
    return 0;
  }

  // From before GTK starts until the windows exist.
  std::optional<app::StartEnvironment> start_environment(std::in_place);
  // An X11 client in every session, Xwayland's on Wayland: the overlay places itself, and the
  // clipboard and the foreground window work as on X11.
  gdk_set_allowed_backends("x11");
  // GTK's own command-line arguments are ignored.
  if (!gtk_init_check(nullptr, nullptr)) {
    log::error(log::k_lib, "error while running Quorlet");
    return 1;
  }

  program::UserProfile user;
  platform::UrlOpener& browser = user.profile().browser;
  app::GtkShell shell(
      {.content_security_policy =
           app::content_security_policy(QUORLET_MAKER_URL, user.backend().config.base_url),
       .data_directory = std::filesystem::path(g_get_user_data_dir()) / k_app_identifier,
       .cache_directory = program::local_folder()},
      browser);
  start_environment.reset();
  app::GTaskRunner workers;
  program::Desktop desktop(
      {.shell = shell,
       .workers = workers,
       .to_page =
           [&shell](std::string_view label, const nlohmann::ordered_json& message) {
             shell.run_script(label, app::page_script(message));
           }},
      program::open_devices(program::Hotkeys::Watched), user.profile(), program::system_updates());
  shell.set_message_handler([&desktop](std::string_view label, std::string_view message) {
    desktop.receive(label, message);
  });

  // Setup step: the tray first, then the rest.
  app::Tray tray(desktop.tray_actions(), write_tray_icon());
  desktop.listen_to_hotkeys(instance->handed_over_actions());
  log::info(log::k_lib, "tray set up {} ms after start",
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  started)
                .count());
  return shell.run();
}
