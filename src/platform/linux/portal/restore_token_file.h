#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "platform/app_data_dir.h"
#include "platform/secret_protector.h"

namespace quorlet::platform {

// The remote desktop portal's restore token, which spares the person the portal's dialog at the
// next start. It grants input to the whole desktop, so it is kept sealed like the other secrets.
class RestoreTokenFile {
 public:
  RestoreTokenFile(const AppDataDir& data_dir, SecretProtector& protector);

  // None for a file that is missing, damaged or sealed by someone else.
  std::optional<std::string> read();
  Result<void> write(std::string_view token);
  void remove();

 private:
  Result<std::filesystem::path> path() const;

  const AppDataDir& data_dir_;
  SecretProtector& protector_;
};

}  // namespace quorlet::platform
