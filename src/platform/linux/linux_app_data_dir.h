#pragma once

#include "platform/app_data_dir.h"

namespace quorlet::platform {

// $XDG_DATA_HOME/Quorlet, else $HOME/.local/share/Quorlet, read afresh at every call.
class LinuxAppDataDir final : public AppDataDir {
 public:
  Result<std::filesystem::path> path() const override;
};

}  // namespace quorlet::platform
