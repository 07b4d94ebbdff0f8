#pragma once

// The session tokens, the e-mail and the base URL of the backend that issued them, one
// protected file per item under "auth" in the data directory. Nothing is kept in memory: every
// use reads its file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "platform/app_data_dir.h"
#include "platform/secret_protector.h"

namespace quorlet::stores {

inline constexpr std::string_view k_access_token = "access_token";
inline constexpr std::string_view k_refresh_token = "refresh_token";
inline constexpr std::string_view k_email = "email";
// Not a secret, but it belongs to the session and goes with it.
inline constexpr std::string_view k_session_backend = "session_backend";

class TokenStore {
 public:
  TokenStore(const platform::AppDataDir& data_dir, platform::SecretProtector& protector);

  // Protects the value and replaces the item's file whole.
  Result<void> save_secret(std::string_view name, std::string_view value);
  // None for anything missing, damaged, truncated or protected by someone else.
  std::optional<std::string> load_secret(std::string_view name);
  // A missing item is fine; nothing is reported.
  void delete_secret(std::string_view name);

 private:
  Result<std::filesystem::path> item_path(std::string_view name);

  const platform::AppDataDir& data_dir_;
  platform::SecretProtector& protector_;
};

}  // namespace quorlet::stores
