#pragma once

#include <optional>

#include "platform/app_data_dir.h"

namespace quorlet::platform {

// A data directory at a chosen place (a test's temporary directory), or none at all.
class FakeAppDataDir final : public AppDataDir {
 public:
  explicit FakeAppDataDir(std::optional<std::filesystem::path> path) : path_(std::move(path)) {}

  Result<std::filesystem::path> path() const override {
    if (!path_) return Error{"no data directory"};
    return *path_;
  }

 private:
  std::optional<std::filesystem::path> path_;
};

}  // namespace quorlet::platform
