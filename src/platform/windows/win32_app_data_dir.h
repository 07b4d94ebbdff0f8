#pragma once

#include "platform/app_data_dir.h"

namespace quorlet::platform {

// The roaming application-data known folder joined with "Quorlet", asked afresh at every call
// (the user may redirect the folder while the program runs).
class Win32AppDataDir final : public AppDataDir {
 public:
  Result<std::filesystem::path> path() const override;
};

}  // namespace quorlet::platform
