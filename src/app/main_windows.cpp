// The desktop program on Windows: one instance, four WebView2 page windows, the tray, the
// command bridge and the global keys.

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/bridge_protocol.h"
#include "app/command_bridge.h"
#include "app/command_table.h"
#include "app/main_window.h"
#include "app/page_policy.h"
#include "app/webview2_runtime.h"
#include "app/win32_shell.h"
#include "app/win32_task_runner.h"
#include "app/win32_text.h"
#include "app/win32_tray.h"
#include "app/win32_ui_queue.h"
#include "coordinator/coordinator.h"
#include "core/log.h"
#include "hotkey/listener.h"
#include "hotkey_actions/hotkey_actions.h"
#include "net/native_http_client.h"
#include "platform/windows/input/win32_clipboard.h"
#include "platform/windows/input/win32_foreground.h"
#include "platform/windows/input/win32_key_source.h"
#include "platform/windows/input/win32_keyboard.h"
#include "platform/windows/wasapi/wasapi_audio_host.h"
#include "platform/windows/win32_app_data_dir.h"
#include "platform/windows/win32_autostart.h"
#include "platform/windows/win32_package_installer.h"
#include "platform/windows/win32_secret_protector.h"
#include "platform/windows/win32_single_instance.h"
#include "platform/windows/win32_url_opener.h"
#include "program/desktop_core.h"
#include "stores/hotkey_bindings.h"
#include "stores/stores.h"
#include "supabase/backend.h"
#include "supabase/backend_config_file.h"
#include "updates/update_commands.h"

namespace {

using namespace quorlet;

// Names the per-user storage of the page views and the downloaded updates.
constexpr const wchar_t* k_app_identifier = L"app.quorlet.windows";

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

std::filesystem::path local_app_data() {
  PWSTR path = nullptr;
  std::filesystem::path folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path))) folder = path;
  ::CoTaskMemFree(path);
  return folder;
}

std::filesystem::path executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path).parent_path();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  const auto started = std::chrono::steady_clock::now();
  log::init_from_environment();

  platform::Win32SingleInstance single_instance;
  if (!single_instance.acquire()) {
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
  const auto create_environment =
      app::load_webview2_loader(executable_folder() / L"WebView2Loader.dll");
  if (!create_environment) {
    return stop("Quorlet cannot start its windows: " + create_environment.error().text +
                ". Install Quorlet again.");
  }

  platform::Win32UrlOpener browser;
  platform::Win32AppDataDir data_dir;
  platform::Win32SecretProtector protector;
  platform::Win32Autostart autostart;
  net::NativeHttpClientFactory http;
  stores::Stores stores(data_dir, protector, autostart);
  // backend.json lives in the data folder on Windows, where quorlet-cli writes it.
  const auto data_folder = data_dir.path();
  const auto backend_in_use = supabase::load_backend_config(
      data_folder ? std::optional<std::filesystem::path>(*data_folder) : std::nullopt,
      supabase::built_in_backend_config());
  if (backend_in_use.problem) log::error(log::k_lib, "{}", *backend_in_use.problem);
  log::info(log::k_lib, "backend {} ({})", backend_in_use.config.base_url,
            backend_in_use.file ? backend_in_use.file->string() : "built in");
  const supabase::Backend backend{backend_in_use.config, http};
  platform::Win32Clipboard clipboard;
  platform::Win32Keyboard keyboard;
  platform::Win32Foreground foreground;

  const auto user_folder = local_app_data() / k_app_identifier;
  app::UiQueue ui;
  std::unique_ptr<app::Win32Shell> shell;
  shell = std::make_unique<app::Win32Shell>(
      app::Win32Shell::Options{.content_security_policy = app::content_security_policy(
                                   QUORLET_MAKER_URL, backend.config.base_url),
                               .user_data_folder = user_folder / L"WebView2",
                               .runtime = *runtime,
                               .create_environment = *create_environment,
                               // The runtime refused after all: the program cannot show anything.
                               .on_failure =
                                   [&shell](const std::string& text) {
                                     stop("Quorlet cannot start its windows: " + text);
                                     shell->exit(1);
                                   }},
      browser, ui);

  program::DesktopCore core({.shell = *shell,
                             .audio_host = std::make_shared<platform::WasapiAudioHost>(),
                             .clipboard = clipboard,
                             .keyboard = keyboard,
                             .foreground = foreground,
                             .browser = browser},
                            stores, backend);
  platform::Win32PackageInstaller installer;
  updates::Updater updater(updates::built_in_update_config(),
                           std::string(updates::running_version()), http, installer,
                           user_folder / L"updates");
  updates::register_update_commands(core.dispatcher, updater, *shell);

  app::Win32TaskRunner workers(ui);
  app::CommandBridge bridge(
      app::command_table(core.dispatcher), workers, *shell, browser,
      [&shell](std::string_view label, const nlohmann::ordered_json& message) {
        shell->post_to_page(label, message);
      });
  shell->set_message_handler([&bridge](std::string_view label, std::string_view message) {
    bridge.receive(label, message);
  });
  if (auto ready = shell->start(); !ready) {
    return stop("Quorlet cannot start its windows: " + ready.error().text);
  }

  // Setup step: the tray first, then the rest. The icon outlives the tray that shows it.
  const std::unique_ptr<HICON__, IconDeleter> icon(static_cast<HICON>(
      ::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                   ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR)));
  app::Win32Tray tray(
      {.open = [&shell] { app::open_main_window(*shell); },
       // Opening the microphone takes up to 750 ms: not on the window thread.
       .toggle_recording =
           [&workers, session = core.session] {
             workers.run(
                 [session]() -> Result<nlohmann::ordered_json> {
                   session->toggle_dictation(coordinator::DictationMode::Transcribe);
                   return nlohmann::ordered_json(nullptr);
                 },
                 [](Result<nlohmann::ordered_json>) {});
           },
       .quit = [&shell] { shell->exit(0); }},
      icon.get());
  // Without the key hooks the program runs on: the tray and pages still work.
  stores::HotkeyBindingsFile bindings(data_dir);
  hotkey::HotkeyListener hotkeys([&bindings] { return bindings.read(); },
                                 hotkey_actions::session_actions(core.session, core.ask_services));
  platform::Win32KeySource keys;
  hotkey::start_listening(keys, hotkeys);
  log::info(log::k_lib, "tray set up {} ms after start",
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  started)
                .count());

  const int status = shell->run();
  // Nothing may outlive what it uses: no new session, the commands and flows that still run
  // finish, then everything is destroyed in reverse order.
  core.session->shut_down();
  keys.stop();
  workers.wait_until_idle();
  core.background.shut_down();
  return status;
}
