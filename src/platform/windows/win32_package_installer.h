#pragma once

#include "platform/package_installer.h"

namespace quorlet::platform {

// Runs a downloaded installer program (.exe) with NSIS's silent switch "/S" and waits for it.
// The file is opened first so that no other process may write, rename or delete it until the
// installer has ended; its size and SHA-256 are checked through that handle, so what runs is
// what was checked. It is started directly, never through the shell; a package of any other
// kind is refused.
class Win32PackageInstaller final : public PackageInstaller {
 public:
  Result<void> install(const SignedPackage& package) override;
};

}  // namespace quorlet::platform
