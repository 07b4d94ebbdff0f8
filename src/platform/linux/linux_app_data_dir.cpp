/*
 * Appends the program's folder to the XDG data directory and turns a missing base into an error;
 * it does not create the folder.
 */
#include "platform/linux/linux_app_data_dir.h"

#include "platform/linux/xdg.h"

namespace quorlet::platform {

Result<std::filesystem::path> LinuxAppDataDir::path() const {
  auto base = xdg_base_directory("XDG_DATA_HOME", ".local/share");
  if (!base) return Error{"no data directory: neither XDG_DATA_HOME nor HOME is an absolute path"};
  return *base / "Quorlet";
}

}  // namespace quorlet::platform
