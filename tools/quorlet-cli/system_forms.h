#pragma once

// The platform forms of the system this tool runs on, and where it keeps its files.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_data_dir.h"
#include "platform/autostart.h"
#include "platform/secret_protector.h"
#include "platform/url_opener.h"

namespace quorlet::cli {

struct SystemForms {
  std::unique_ptr<platform::AppDataDir> data_dir;
  std::unique_ptr<platform::SecretProtector> protector;
  // Launch at login starts the desktop program, whichever tool saved the settings.
  std::unique_ptr<platform::Autostart> autostart;
  std::unique_ptr<platform::UrlOpener> browser;
};

SystemForms system_forms();

// The command-line arguments after the program's name, as UTF-8 (Windows hands main() them in
// the ANSI code page).
std::vector<std::string> arguments(int argc, char** argv);

// The path a UTF-8 argument names. A narrow string alone would be read in the ANSI code page on
// Windows.
inline std::filesystem::path path_argument(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The folder of backend.json, which the desktop program reads too; none when the system names
// none.
std::optional<std::filesystem::path> backend_config_directory();

// Why backend_config_directory() named none, for the person who asked to change the backend.
extern const char* const k_no_backend_config_directory;

// Where backend.json is, as the usage text names it.
extern const char* const k_backend_config_place;

}  // namespace quorlet::cli
