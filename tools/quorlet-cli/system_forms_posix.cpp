/*
 * Supplies the Linux forms of the platform services, the command-line arguments and the place of
 * the backend configuration. Launch at login needs the path of the desktop program, which is
 * looked up when the forms are made.
 */
#include <unistd.h>

#include "platform/linux/linux_app_data_dir.h"
#include "platform/linux/linux_autostart.h"
#include "platform/linux/linux_secret_protector.h"
#include "platform/linux/linux_url_opener.h"
#include "platform/linux/xdg.h"
#include "system_forms.h"

namespace quorlet::cli {

namespace {

// The one installed beside this tool, else the one of this build tree.
std::filesystem::path desktop_program() {
  std::error_code error;
  // A tool at /usr/bin/quorlet-cli looks for /usr/bin/quorlet. If the link cannot be read, the
  // path is just the relative "quorlet", so the error is tested before access() could match a file
  // in the working directory.
  const auto beside =
      std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "quorlet";
  if (!error && ::access(beside.c_str(), X_OK) == 0) return beside;
  return QUORLET_DESKTOP_PROGRAM;
}

}  // namespace

SystemForms system_forms() {
  return {std::make_unique<platform::LinuxAppDataDir>(),
          std::make_unique<platform::LinuxSecretProtector>(),
          std::make_unique<platform::LinuxAutostart>(desktop_program()),
          std::make_unique<platform::LinuxUrlOpener>()};
}

std::vector<std::string> arguments(int argc, char** argv) {
  // The bytes are copied unchanged, without conversion.
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::optional<std::filesystem::path> backend_config_directory() {
  return platform::quorlet_config_directory();
}

const char* const k_no_backend_config_directory =
    "no configuration directory: neither XDG_CONFIG_HOME nor HOME is an absolute path";

const char* const k_backend_config_place =
    "$XDG_CONFIG_HOME/Quorlet/backend.json (else ~/.config/Quorlet/backend.json)";

}  // namespace quorlet::cli
