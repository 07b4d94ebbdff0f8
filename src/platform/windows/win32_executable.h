#pragma once

#include <filesystem>

#include "core/error.h"

namespace quorlet::platform {

// The full path of the running executable, however long; the system's text when it cannot be
// found.
Result<std::filesystem::path> running_executable();

}  // namespace quorlet::platform
