#include <windows.h>
// windows.h first: the shell's header builds on its types.
#include <shellapi.h>

#include "core/unicode.h"
#include "platform/windows/win32_app_data_dir.h"
#include "platform/windows/win32_autostart.h"
#include "platform/windows/win32_executable.h"
#include "platform/windows/win32_secret_protector.h"
#include "platform/windows/win32_url_opener.h"
#include "system_forms.h"

namespace quorlet::cli {

namespace {

// The installation puts the desktop program beside this tool.
std::filesystem::path desktop_program() {
  auto tool = platform::running_executable();
  // Without it, the registration fails as it would for the running program.
  return tool ? tool->parent_path() / L"quorlet.exe" : std::filesystem::path();
}

}  // namespace

SystemForms system_forms() {
  return {std::make_unique<platform::Win32AppDataDir>(),
          std::make_unique<platform::Win32SecretProtector>(),
          std::make_unique<platform::Win32Autostart>(desktop_program()),
          std::make_unique<platform::Win32UrlOpener>()};
}

std::vector<std::string> arguments(int, char**) {
  int count = 0;
  LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> utf8;
  for (int i = 1; words && i < count; ++i) {
    const std::wstring_view word(words[i]);
    utf8.push_back(unicode::from_utf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(word.data()), word.size())));
  }
  ::LocalFree(words);
  return utf8;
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

}  // namespace quorlet::cli
