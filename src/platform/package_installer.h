#pragma once

#include <filesystem>

#include "core/error.h"

namespace quorlet::platform {

// Installs a downloaded package of the program over the running one.
class PackageInstaller {
 public:
  virtual ~PackageInstaller() = default;
  // Blocks until the system's installer has finished; its failure as a text the user can read.
  virtual Result<void> install(const std::filesystem::path& package) = 0;
};

}  // namespace quorlet::platform
