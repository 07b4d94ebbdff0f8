#pragma once

#include "platform/package_installer.h"

namespace quorlet::platform {

// Runs a downloaded installer program (.exe) with NSIS's silent switch "/S" and waits for it.
// It is started directly, never through the shell, so that nothing but the verified program
// runs; a package of any other kind is refused.
class Win32PackageInstaller final : public PackageInstaller {
 public:
  Result<void> install(const std::filesystem::path& package) override;
};

}  // namespace quorlet::platform
