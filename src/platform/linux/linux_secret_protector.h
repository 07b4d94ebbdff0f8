#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/crypto.h"
#include "platform/secret_protector.h"

namespace quorlet::platform {

// The one Secret Service item that holds the master key.
class MasterKeyVault {
 public:
  struct Reply {
    enum class Status {
      ok,
      // The system has no Secret Service: no session bus, or nothing on it owns or can start
      // the service.
      no_service,
      // There is a Secret Service, and it did not answer this time (locked, timed out, crashed).
      failed,
    };
    Status status = Status::ok;
    std::optional<std::string> secret;  // what a lookup found; none when nothing is stored
    std::string error;                  // why the service did not answer
  };

  virtual ~MasterKeyVault() = default;
  virtual Reply lookup() = 0;
  virtual Reply store(const std::string& secret) = 0;
};

// The Secret Service of the session bus.
std::unique_ptr<MasterKeyVault> secret_service_vault();

// Seals blobs with a per-user master key, 32 random bytes. Where the key lives is chosen once
// and remembered (master_key_choice_path): in the Secret Service when one answers; in the file
// master_key_file_path, readable by the user only, with a warning in the log, when the system
// has no Secret Service. A key file of an earlier version is kept when the Secret Service
// holds no key. A Secret Service that fails for any other reason, or that was chosen and cannot
// be reached now, fails the call: nothing is written, and the next call asks again. The key is
// kept for the life of the instance once found.
class LinuxSecretProtector final : public SecretProtector {
 public:
  LinuxSecretProtector();
  explicit LinuxSecretProtector(std::unique_ptr<MasterKeyVault> vault);

  Result<std::string> protect(std::string_view plain) override;
  std::optional<std::string> unprotect(std::string_view blob) override;

 private:
  Result<crypto::SecretKey> master_key();
  Result<crypto::SecretKey> key_from_chosen_place();

  std::mutex mutex_;
  std::unique_ptr<MasterKeyVault> vault_;
  std::optional<crypto::SecretKey> key_;
};

// Where the master key is kept when there is no Secret Service: $XDG_CONFIG_HOME/Quorlet/
// master.key (else $HOME/.config/Quorlet/master.key); none without a usable home.
std::optional<std::filesystem::path> master_key_file_path();

// Where the choice of the master key's place is remembered, beside the key file: it holds
// "secret-service" or "file".
std::optional<std::filesystem::path> master_key_choice_path();

}  // namespace quorlet::platform
