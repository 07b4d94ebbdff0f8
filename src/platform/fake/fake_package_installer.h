#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/package_installer.h"

namespace quorlet::platform {

// Keeps the bytes of every package it is given and what it was told they must be; can be made
// to fail with a chosen text.
class FakePackageInstaller final : public PackageInstaller {
 public:
  Result<void> install(const SignedPackage& package) override {
    std::ifstream file(package.file, std::ios::binary);
    installed.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    std::ifstream manifest(package.signed_manifest, std::ios::binary);
    signed_manifests.emplace_back(std::istreambuf_iterator<char>(manifest),
                                  std::istreambuf_iterator<char>());
    expected.push_back(package);
    if (failure) return Error{*failure};
    return success();
  }

  std::vector<std::string> installed;
  std::vector<std::string> signed_manifests;
  std::vector<SignedPackage> expected;
  std::optional<std::string> failure;
};

}  // namespace quorlet::platform
