/*
 * Supplies the Windows side of serve-ui: Win32 and WASAPI devices, the package installer, the
 * download folder and the console handler. A console handler is a plain function with no context
 * argument, so the stop callback sits in a global guarded by a mutex, and one StopOnInterrupt at a
 * time can own it.
 */
#include <windows.h>
// windows.h first: the shell's headers build on its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <mutex>

#include "platform/windows/input/win32_clipboard.h"
#include "platform/windows/input/win32_foreground.h"
#include "platform/windows/input/win32_keyboard.h"
#include "platform/windows/wasapi/wasapi_audio_host.h"
#include "platform/windows/win32_package_installer.h"
#include "serve_ui_system.h"

namespace quorlet::cli {

Devices open_devices() {
  return {std::make_unique<platform::Win32Clipboard>(), std::make_unique<platform::Win32Keyboard>(),
          std::make_unique<platform::Win32Foreground>(),
          std::make_shared<platform::WasapiAudioHost>()};
}

Result<std::unique_ptr<platform::PackageInstaller>> package_installer(
    const std::optional<std::string>& program) {
  if (program) return Error{"--install-program: on Windows the package itself is the installer"};
  std::unique_ptr<platform::PackageInstaller> installer =
      std::make_unique<platform::Win32PackageInstaller>();
  return installer;
}

// The user's local (not roaming) application data: downloads stay on this machine.
std::filesystem::path update_downloads() {
  // Stays null if the lookup yields no folder; CoTaskMemFree() accepts null, so one call covers
  // both outcomes. The temporary directory then remains the base.
  PWSTR folder = nullptr;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)) && folder) {
    base = folder;
  }
  ::CoTaskMemFree(folder);
  return base / L"app.quorlet.windows" / L"updates";
}

namespace {

// The console calls its handlers on a thread it starts for each event.
std::mutex g_stop_mutex;
std::function<void()> g_stop;

// Runs the callback with the mutex held, so the callback must not destroy the StopOnInterrupt,
// whose destructor takes the same mutex. TRUE ends the handling, which keeps the default handler
// from ending the process on Ctrl+C.
BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  std::lock_guard lock(g_stop_mutex);
  if (g_stop) g_stop();
  return TRUE;
}

}  // namespace

struct StopOnInterrupt::Waiter {};

StopOnInterrupt::StopOnInterrupt(std::function<void()> stop) {
  {
    std::lock_guard lock(g_stop_mutex);
    // Stored before the handler is registered, so the first event already finds it.
    g_stop = std::move(stop);
  }
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

StopOnInterrupt::~StopOnInterrupt() {
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
  // Waits for a handler that is still calling the callback. One that gets the mutex later finds it
  // empty, so nothing the callback refers to is used after this destructor.
  std::lock_guard lock(g_stop_mutex);
  g_stop = nullptr;
}

}  // namespace quorlet::cli
