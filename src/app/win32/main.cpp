// The desktop program on Windows: one instance, four WebView2 page windows, the tray, the
// command bridge and the global keys.

#include <windows.h>

#include <objbase.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/bridge/page_policy.h"
#include "app/win32/webview2_runtime.h"
#include "app/win32/win32_shell.h"
#include "app/win32/win32_task_runner.h"
#include "app/win32/win32_text.h"
#include "app/win32/win32_tray.h"
#include "app/win32/win32_ui_queue.h"
#include "core/log.h"
#include "program/desktop.h"

namespace {

using namespace quorlet;

// The program has no console: what stops it is said in a message box as well as in the log.
int stop(const std::string& text) {
  log::error(log::k_lib, "error while running Quorlet: {}", text);
  ::MessageBoxW(nullptr, app::wide(text).c_str(), L"Quorlet",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  return 1;
}

struct IconDeleter {
  void operator()(HICON icon) const { ::DestroyIcon(icon); }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  const auto started = std::chrono::steady_clock::now();
  log::init_from_environment();

  const auto single_instance = program::single_instance();
  if (!single_instance->acquire()) {
    log::info(log::k_lib, "another Quorlet instance is already running; exiting");
    return 0;
  }

  ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  // WebView2 lives in a single-threaded apartment on the window thread.
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    return stop("COM could not be initialised");
  }

  // Every window is a WebView2 page: without the runtime and its loader nothing can be shown.
  const auto runtime = app::find_webview2_runtime();
  if (!runtime) {
    return stop(
        "Quorlet needs the Microsoft Edge WebView2 Runtime, which is not installed on this "
        "computer. Install the WebView2 Runtime from Microsoft, then start Quorlet again.");
  }
  log::info(log::k_lib, "WebView2 Runtime {} in {}", app::narrow(runtime->version),
            app::narrow(runtime->folder.native()));
  const auto folder = program::program_folder();
  if (!folder) return stop("Quorlet cannot find its own folder: " + folder.error().text);
  const auto create_environment = app::load_webview2_loader(*folder / L"WebView2Loader.dll");
  if (!create_environment) {
    return stop("Quorlet cannot start its windows: " + create_environment.error().text +
                ". Install Quorlet again.");
  }

  program::UserProfile user;
  app::UiQueue ui;
  std::unique_ptr<app::Win32Shell> shell;
  shell = std::make_unique<app::Win32Shell>(
      app::Win32Shell::Options{.content_security_policy = app::content_security_policy(
                                   QUORLET_MAKER_URL, user.backend().config.base_url),
                               .user_data_folder = program::local_folder() / L"WebView2",
                               .runtime = *runtime,
                               .create_environment = *create_environment,
                               // The runtime refused after all: the program cannot show anything.
                               .on_failure =
                                   [&shell](const std::string& text) {
                                     stop("Quorlet cannot start its windows: " + text);
                                     shell->exit(1);
                                   }},
      user.profile().browser, ui);
  app::Win32TaskRunner workers(ui);
  program::Desktop desktop(
      {.shell = *shell,
       .workers = workers,
       .to_page =
           [&shell](std::string_view label, const nlohmann::ordered_json& message) {
             shell->post_to_page(label, message);
           }},
      program::open_devices(program::Hotkeys::Watched), user.profile(), program::system_updates());
  shell->set_message_handler([&desktop](std::string_view label, std::string_view message) {
    desktop.receive(label, message);
  });
  if (auto ready = shell->start(); !ready) {
    return stop("Quorlet cannot start its windows: " + ready.error().text);
  }

  // Setup step: the tray first, then the rest. The icon outlives the tray that shows it.
  const std::unique_ptr<HICON__, IconDeleter> icon(static_cast<HICON>(
      ::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                   ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR)));
  app::Win32Tray tray(desktop.tray_actions(), icon.get());
  desktop.listen_to_hotkeys();
  log::info(log::k_lib, "tray set up {} ms after start",
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  started)
                .count());
  return shell->run();
}
