#pragma once

#include <filesystem>

#include "core/error.h"

namespace quorlet::platform {

// Where the user's data files live.
class AppDataDir {
 public:
  virtual ~AppDataDir() = default;
  // The "Quorlet" directory of the user's application data (it may not exist yet), or an
  // error naming what the system lacks when it names no such place.
  virtual Result<std::filesystem::path> path() const = 0;
};

}  // namespace quorlet::platform
