/*
 * Turns launch at login on by writing a desktop entry into the autostart directory, and off by
 * deleting it. Both directions first resolve and create that directory, so either can fail there.
 * Details of a failure go to the log, while the caller receives a short fixed text.
 */
#include "platform/linux/linux_autostart.h"

#include <system_error>

#include "core/files.h"
#include "core/log.h"
#include "platform/linux/xdg.h"

namespace quorlet::platform {

namespace {

constexpr const char* k_entry_name = "quorlet.desktop";

// Exec arguments go through two unescapings: first the string escapes of the key file
// (backslash doubled), then the quoting rules inside double quotes (backslash before '"', '`',
// '$' and '\'). '%' starts a field code and is doubled.
std::string quoted_exec_argument(const std::string& argument) {
  // For example, /opt/a$b%c becomes "/opt/a\\$b%%c": the key file turns the two backslashes into
  // one, and the quoting rules then read \$ as a plain dollar sign. A backslash in the path needs
  // four, as each of the two passes halves them.
  std::string out = "\"";
  for (char c : argument) {
    switch (c) {
      case '"':
      case '`':
      case '$':
        out += "\\\\";
        out += c;
        break;
      case '\\':
        out += "\\\\\\\\";
        break;
      case '%':
        out += "%%";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string autostart_desktop_entry(const std::filesystem::path& executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quorlet\n"
         "Comment=Voice to text, everywhere\n"
         "Exec=" +
         quoted_exec_argument(executable.string()) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

Result<void> LinuxAutostart::apply_launch_at_login(bool enabled) {
  auto config = xdg_base_directory("XDG_CONFIG_HOME", ".config");
  if (!config) return Error{"open autostart directory"};
  const auto directory = *config / "autostart";
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  // The second test catches a path that exists but is not a directory.
  if (error || !std::filesystem::is_directory(directory, error)) {
    log::warn(log::k_lib, "open autostart directory: {}", error.message());
    return Error{"open autostart directory"};
  }
  const auto entry = directory / k_entry_name;
  if (!enabled) {
    // An entry that is already gone is not an error, so disabling twice succeeds.
    std::filesystem::remove(entry, error);
    return success();
  }
  // The link is read only when no program was named. Otherwise `error` is still clear from the
  // directory check above, so the test below passes.
  auto executable =
      program_.empty() ? std::filesystem::read_symlink("/proc/self/exe", error) : program_;
  if (error) {
    log::warn(log::k_lib, "resolve Quorlet executable path: {}", error.message());
    return Error{"resolve Quorlet executable path"};
  }
  if (auto written = files::write_file_atomic(entry, autostart_desktop_entry(executable));
      !written) {
    log::warn(log::k_lib, "enable launch at login: {}", written.error().text);
    return Error{"enable launch at login"};
  }
  return success();
}

}  // namespace quorlet::platform
