#pragma once

#include <string>
#include <vector>

#include "platform/package_installer.h"

namespace quorlet::platform {

// Runs a package manager's command, its first word looked up on PATH, started directly (never
// through a shell) and waited for; its failure as a text a person can read.
Result<void> run_package_command(std::vector<std::string> words);

// Installs a .deb with `pkexec quorlet-install-update PACKAGE SIGNED_MANIFEST`. The polkit agent
// asks for the administrator's consent; the helper then copies the package where only root can
// write, checks the copy against the signed manifest with the keys built into it, and only then
// hands the copy to apt-get, so that nothing the user's processes can change is installed.
class LinuxPackageInstaller final : public PackageInstaller {
 public:
  LinuxPackageInstaller();
  // The package's and the signed manifest's paths are appended to `command`. Tests name a
  // stand-in.
  explicit LinuxPackageInstaller(std::vector<std::string> command) : command_(std::move(command)) {}
  Result<void> install(const SignedPackage& package) override;

 private:
  std::vector<std::string> command_;
};

}  // namespace quorlet::platform
