#include <windows.h>
// windows.h first: the shell's headers build on its types.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/windows/input/win32_clipboard.h"
#include "platform/windows/input/win32_foreground.h"
#include "platform/windows/input/win32_key_source.h"
#include "platform/windows/input/win32_keyboard.h"
#include "platform/windows/wasapi/wasapi_audio_host.h"
#include "platform/windows/win32_app_data_dir.h"
#include "platform/windows/win32_autostart.h"
#include "platform/windows/win32_executable.h"
#include "platform/windows/win32_package_installer.h"
#include "platform/windows/win32_secret_protector.h"
#include "platform/windows/win32_single_instance.h"
#include "platform/windows/win32_url_opener.h"
#include "program/system_forms.h"

namespace quorlet::program {

namespace {

// Names the per-user folders of the page views and the downloaded updates.
constexpr const wchar_t* k_app_identifier = L"app.quorlet.windows";

}  // namespace

SystemForms system_forms(std::optional<std::filesystem::path> desktop_program) {
  return {std::make_unique<platform::Win32AppDataDir>(),
          std::make_unique<platform::Win32SecretProtector>(),
          desktop_program ? std::make_unique<platform::Win32Autostart>(std::move(*desktop_program))
                          : std::make_unique<platform::Win32Autostart>(),
          std::make_unique<platform::Win32UrlOpener>()};
}

std::unique_ptr<platform::SingleInstance> single_instance() {
  return std::make_unique<platform::Win32SingleInstance>();
}

Result<std::filesystem::path> program_folder() {
  auto program = platform::running_executable();
  if (!program) return program.error();
  return program->parent_path();
}

// The installer puts both programs in one folder; a cross build's own path of the program
// means nothing to Windows, so it is never the answer here.
std::filesystem::path desktop_program_beside_this_one(const std::filesystem::path& /*otherwise*/) {
  const auto folder = program_folder();
  // Without it, the registration fails as it would for the running program.
  return folder ? *folder / L"quorlet.exe" : std::filesystem::path();
}

Devices open_devices(Hotkeys hotkeys) {
  Devices devices{std::make_shared<platform::WasapiAudioHost>(),
                  std::make_unique<platform::Win32Clipboard>(),
                  std::make_unique<platform::Win32Keyboard>(),
                  std::make_unique<platform::Win32Foreground>(), nullptr};
  if (hotkeys == Hotkeys::Watched) devices.keys = std::make_unique<platform::Win32KeySource>();
  return devices;
}

Result<std::unique_ptr<platform::PackageInstaller>> package_installer(
    const std::optional<std::string>& program) {
  if (program) return Error{"--install-program: on Windows the package itself is the installer"};
  std::unique_ptr<platform::PackageInstaller> installer =
      std::make_unique<platform::Win32PackageInstaller>();
  return installer;
}

// The user's local (not roaming) application data.
std::filesystem::path local_folder() {
  PWSTR folder = nullptr;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)) && folder) {
    base = folder;
  }
  ::CoTaskMemFree(folder);
  return base / k_app_identifier;
}

std::filesystem::path update_downloads() {
  return local_folder() / L"updates";
}

// The data folder itself: on Windows every file of the program is in the roaming profile.
std::optional<std::filesystem::path> backend_config_directory() {
  auto folder = platform::Win32AppDataDir().path();
  if (!folder) return std::nullopt;
  return *folder;
}

const char* const k_no_backend_config_directory =
    "no configuration directory: Windows names no roaming application data folder";

const char* const k_backend_config_place = "%APPDATA%\\Quorlet\\backend.json";

}  // namespace quorlet::program
