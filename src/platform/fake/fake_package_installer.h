#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/package_installer.h"

namespace quorlet::platform {

// Keeps the bytes of every package it is given; can be made to fail with a chosen text.
class FakePackageInstaller final : public PackageInstaller {
 public:
  Result<void> install(const std::filesystem::path& package) override {
    std::ifstream file(package, std::ios::binary);
    installed.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (failure) return Error{*failure};
    return success();
  }

  std::vector<std::string> installed;
  std::optional<std::string> failure;
};

}  // namespace quorlet::platform
