#pragma once

#include <string>
#include <vector>

#include "platform/package_installer.h"

namespace quorlet::platform {

// Installs a .deb with `pkexec apt-get install -y FILE`: started directly, never through a
// shell, and waited for. The polkit agent asks for the administrator's consent.
class LinuxPackageInstaller final : public PackageInstaller {
 public:
  // The package's path is appended to `command`; its first word is looked up on PATH. Tests
  // name a stand-in.
  explicit LinuxPackageInstaller(std::vector<std::string> command = {"pkexec", "apt-get", "install",
                                                                     "-y"})
      : command_(std::move(command)) {}
  Result<void> install(const std::filesystem::path& package) override;

 private:
  std::vector<std::string> command_;
};

}  // namespace quorlet::platform
