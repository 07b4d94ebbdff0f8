#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/error.h"

namespace quorlet::platform {

// A downloaded package and what it must be: the size and SHA-256 its release's signed manifest
// names, and the file that holds the manifest with its signature, for an installer whose
// privileged step checks the package itself.
struct SignedPackage {
  std::filesystem::path file;
  std::filesystem::path signed_manifest;
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hexadecimal
};

// Installs a downloaded package of the program over the running one. What runs with privileges
// is never a file the user's processes could still change after it was checked.
class PackageInstaller {
 public:
  virtual ~PackageInstaller() = default;
  // Blocks until the system's installer has finished; its failure as a text the user can read.
  virtual Result<void> install(const SignedPackage& package) = 0;
};

}  // namespace quorlet::platform
