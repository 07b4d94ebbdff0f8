#pragma once

// The privileged step of an update on Linux, run as root through pkexec. It trusts nothing the
// user's processes hand it: the package is copied into a folder only root can write and the
// copy, not the user's file, is checked against the release's signed manifest with the keys
// built into this program, then installed. Whatever happens to the user's file once the copy
// has begun changes nothing that is installed.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/error.h"

namespace quorlet::updates {

struct StagedInstall {
  // The build's update keys, base64.
  std::vector<std::string> public_keys;
  // The version installed now: only a newer one is installed.
  std::string installed_version;
  // Made if missing; refused unless it is a folder of this process's user that nobody else may
  // write.
  std::filesystem::path staging_root;
  // Installs the checked copy (apt-get install).
  std::function<Result<void>(const std::filesystem::path& copy)> install_copy;
};

// `package` and `signed_manifest` as the updater left them in the user's cache.
Result<void> install_staged(const StagedInstall& setup, const std::filesystem::path& package,
                            const std::filesystem::path& signed_manifest);

}  // namespace quorlet::updates
