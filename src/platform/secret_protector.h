#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace quorlet::platform {

// Per-user protection of secrets at rest: what one user protects is useless to another user
// account or on another machine.
class SecretProtector {
 public:
  virtual ~SecretProtector() = default;
  // The protected blob for the bytes, or the system's error text.
  virtual Result<std::string> protect(std::string_view plain) = 0;
  // The bytes again; none for a blob that is damaged, truncated or someone else's.
  virtual std::optional<std::string> unprotect(std::string_view blob) = 0;
};

}  // namespace quorlet::platform
