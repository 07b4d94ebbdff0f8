#pragma once

#include <filesystem>
#include <mutex>
#include <optional>

#include "core/crypto.h"
#include "platform/secret_protector.h"

namespace quorlet::platform {

// Seals blobs with a per-user master key: 32 random bytes kept in the Secret Service. When no
// Secret Service answers, the key lives in $XDG_CONFIG_HOME/Quorlet/master.key (else
// $HOME/.config/Quorlet/master.key), readable by the user only, and a warning is logged.
// The key is fetched once per instance and kept for the life of the instance.
class LinuxSecretProtector final : public SecretProtector {
 public:
  Result<std::string> protect(std::string_view plain) override;
  std::optional<std::string> unprotect(std::string_view blob) override;

 private:
  Result<crypto::SecretKey> master_key();

  std::mutex mutex_;
  std::optional<crypto::SecretKey> key_;
};

// Where the master key is kept when there is no Secret Service; none without a usable home.
std::optional<std::filesystem::path> master_key_file_path();

}  // namespace quorlet::platform
