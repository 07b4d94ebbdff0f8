#pragma once

#include "platform/secret_protector.h"

namespace quorlet::platform {

// DPAPI for the current user (CryptProtectData), never prompting: the blob is what the system
// returns, with no entropy or description of the program's own.
class Win32SecretProtector final : public SecretProtector {
 public:
  Result<std::string> protect(std::string_view plain) override;
  std::optional<std::string> unprotect(std::string_view blob) override;
};

}  // namespace quorlet::platform
