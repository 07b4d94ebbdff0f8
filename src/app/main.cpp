// The desktop program: one instance, four page windows, the tray, the command bridge.

#include <glib.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/bridge_protocol.h"
#include "app/command_bridge.h"
#include "app/command_table.h"
#include "app/gtask_runner.h"
#include "app/gtk_shell.h"
#include "app/main_window.h"
#include "app/page_policy.h"
#include "app/start_environment.h"
#include "app/tray.h"
#include "coordinator/coordinator.h"
#include "core/log.h"
#include "hotkey/listener.h"
#include "hotkey_actions/hotkey_actions.h"
#include "net/native_http_client.h"
#include "platform/linux/linux_app_data_dir.h"
#include "platform/linux/linux_autostart.h"
#include "platform/linux/linux_package_installer.h"
#include "platform/linux/linux_secret_protector.h"
#include "platform/linux/linux_single_instance.h"
#include "platform/linux/linux_url_opener.h"
#include "platform/linux/pulse/pulse_audio_host.h"
#include "platform/linux/x11/x11_clipboard.h"
#include "platform/linux/x11/x11_foreground.h"
#include "platform/linux/x11/x11_key_source.h"
#include "platform/linux/x11/x11_keyboard.h"
#include "platform/linux/xdg.h"
#include "program/desktop_core.h"
#include "stores/hotkey_bindings.h"
#include "stores/stores.h"
#include "supabase/backend.h"
#include "supabase/backend_config_file.h"
#include "updates/update_commands.h"

namespace {

using namespace quorlet;

// Names the per-user storage of the page views.
constexpr const char* k_app_identifier = "app.quorlet.windows";

// Joins the base folder and the identifier without creating anything on disk: a base of
// /home/ann/.cache gives /home/ann/.cache/app.quorlet.windows. The views' storage, their caches,
// the tray icon and the downloaded updates go below such folders.
std::filesystem::path user_dir(const char* base) {
  return std::filesystem::path(base) / k_app_identifier;
}

// The indicator reads its icon from a file; keep a copy of the built-in one in the cache.
std::filesystem::path write_tray_icon() {
  // front() needs a non-empty list, so the program must be built with at least one icon.
  const auto& icon = app::tray_icon_files().front();
  const auto path = user_dir(g_get_user_cache_dir()) / "icons" / icon.name;
  // With an error code the call does not throw. If the folder cannot be made, the stream below
  // fails to open, its write does nothing, and the path is returned all the same: a missing icon
  // does not stop the start.
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  // The file is rewritten at each start, so an icon changed in a newer build replaces the old
  // copy. The stream is a temporary, closed at the end of this statement, so the file is complete
  // before the tray looks for it.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(icon.content.data(), static_cast<std::streamsize>(icon.content.size()));
  return path;
}

}  // namespace

// The order of the locals matters: later objects are given earlier ones, and destruction runs in
// reverse. Returns 0 when another instance runs, 1 when GTK or the X connections fail, else the
// code given to the shell's exit().
int main() {
  const auto started = std::chrono::steady_clock::now();
  log::init_from_environment();

  platform::LinuxSingleInstance instance;
  if (!instance.acquire()) {
    log::info(log::k_lib, "another Quorlet instance is already running; exiting");
    return 0;
  }

  // From before GTK starts until the windows exist.
  std::optional<app::StartEnvironment> start_environment(std::in_place);
  // Command-line arguments are ignored, GTK's own included.
  if (!gtk_init_check(nullptr, nullptr)) {
    log::error(log::k_lib, "error while running Quorlet");
    return 1;
  }

  platform::LinuxUrlOpener browser;
  platform::LinuxAppDataDir data_dir;
  platform::LinuxSecretProtector protector;
  platform::LinuxAutostart autostart;
  net::NativeHttpClientFactory http;
  stores::Stores stores(data_dir, protector, autostart);
  const auto backend_in_use = supabase::load_backend_config(platform::quorlet_config_directory(),
                                                            supabase::built_in_backend_config());
  // A problem with the configuration is logged but does not end the start; the program goes on
  // with the configuration it was handed back.
  if (backend_in_use.problem) log::error(log::k_lib, "{}", *backend_in_use.problem);
  log::info(log::k_lib, "backend {} ({})", backend_in_use.config.base_url,
            backend_in_use.file ? backend_in_use.file->string() : "built in");
  const supabase::Backend backend{backend_in_use.config, http};
  // Pasting needs the X server; without it there is nothing to dictate into.
  auto clipboard = platform::X11Clipboard::open();
  auto keyboard = platform::X11Keyboard::open();
  auto foreground = platform::X11Foreground::open();
  // All three are opened before the check, and the first failure in the order clipboard, keyboard,
  // foreground is the one logged: if keyboard and foreground both fail, the log shows the
  // keyboard's text.
  if (!clipboard || !keyboard || !foreground) {
    log::error(log::k_lib, "error while running Quorlet: {}",
               (!clipboard  ? clipboard.error()
                : !keyboard ? keyboard.error()
                            : foreground.error())
                   .text);
    return 1;
  }

  // Built on the thread that called gtk_init_check, as the shell requires. The page policy
  // includes the backend's address, so the backend configuration has to be loaded by now.
  app::GtkShell shell({.content_security_policy =
                           app::content_security_policy(QUORLET_MAKER_URL, backend.config.base_url),
                       .data_directory = user_dir(g_get_user_data_dir()),
                       .cache_directory = user_dir(g_get_user_cache_dir())},
                      browser);
  // Ends the temporary settings once the shell's constructor is done; resetting earlier would take
  // them away before WebKit starts its processes. The early returns above end them too, through
  // the destructor.
  start_environment.reset();
  // The first star takes the value out of the result, the second reaches the object it points to.
  // The results stay in main and have to outlive the core.
  program::DesktopCore core({.shell = shell,
                             .audio_host = std::make_shared<platform::PulseAudioHost>(),
                             .clipboard = **clipboard,
                             .keyboard = **keyboard,
                             .foreground = **foreground,
                             .browser = browser},
                            stores, backend);
  platform::LinuxPackageInstaller installer;
  updates::Updater updater(updates::built_in_update_config(),
                           std::string(updates::running_version()), http, installer,
                           user_dir(g_get_user_cache_dir()) / "updates");
  // Comes before the command table is built from the same dispatcher below, so that the update
  // commands are already registered then.
  updates::register_update_commands(core.dispatcher, updater, shell);

  app::GTaskRunner workers;
  app::CommandBridge bridge(
      app::command_table(core.dispatcher), workers, shell, browser,
      [&shell](std::string_view label, const nlohmann::ordered_json& message) {
        // run_script may be called on the UI thread only, so the bridge has to send its messages
        // to the pages from there.
        shell.run_script(label, app::page_script(message));
      });
  // Set before run() starts the event loop, which delivers the pages' messages.
  shell.set_message_handler([&bridge](std::string_view label, std::string_view message) {
    bridge.receive(label, message);
  });

  // Setup step: the tray first, then the rest.
  app::Tray tray({.open = [&shell] { app::open_main_window(shell); },
                  // Opening the microphone takes up to 750 ms: not on the window thread.
                  .toggle_recording =
                      [&workers, session = core.session] {
                        // The task holds its own copy of the session handle. Its result is a JSON
                        // null that the empty callback drops, since a tray click has no page
                        // waiting for an answer.
                        workers.run(
                            [session]() -> Result<nlohmann::ordered_json> {
                              session->toggle_dictation(coordinator::DictationMode::Transcribe);
                              return nlohmann::ordered_json(nullptr);
                            },
                            [](Result<nlohmann::ordered_json>) {});
                      },
                  .quit = [&shell] { shell.exit(0); }},
                 write_tray_icon());
  // Without the key watch (no XInput 2.1) the program runs on: the tray and pages still work.
  stores::HotkeyBindingsFile bindings(data_dir);
  // The bindings are read through a reference, so the file object is declared first and outlives
  // the listener. The key source comes after the listener and is destroyed before it.
  hotkey::HotkeyListener hotkeys([&bindings] { return bindings.read(); },
                                 hotkey_actions::session_actions(core.session, core.ask_services));
  platform::X11KeySource keys;
  hotkey::start_listening(keys, hotkeys);
  log::info(log::k_lib, "tray set up {} ms after start",
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  started)
                .count());

  // Blocks until exit() is called; Quit in the tray passes 0, which becomes the status returned
  // after the clean-up.
  const int status = shell.run();
  // Nothing may outlive what it uses: no new session, the commands and flows that still run
  // finish, then everything is destroyed in reverse order.
  core.session->shut_down();
  // The session is shut down first, so a key pressed just before the source stops can no longer
  // start one.
  keys.stop();
  // The bridge is declared after the workers and so destroyed before them; a command still running
  // at that point would use a bridge that is gone.
  workers.wait_until_idle();
  core.background.shut_down();
  return status;
}
