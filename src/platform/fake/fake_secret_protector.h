#pragma once

#include <optional>
#include <string>

#include "core/crypto.h"
#include "platform/secret_protector.h"

namespace quorlet::platform {

// Seals with a key of its own, so two instances act like two user accounts. Protection can be
// made to fail with a chosen text.
class FakeSecretProtector final : public SecretProtector {
 public:
  FakeSecretProtector() = default;
  // Shares a key with another instance, as one user's processes share theirs.
  explicit FakeSecretProtector(const crypto::SecretKey& key) : key_(key) {}

  Result<std::string> protect(std::string_view plain) override {
    if (failure) return Error{*failure};
    return crypto::seal(key_, plain);
  }
  std::optional<std::string> unprotect(std::string_view blob) override {
    return crypto::open_sealed(key_, blob);
  }

  std::optional<std::string> failure;

 private:
  crypto::SecretKey key_ = crypto::random_secret_key();
};

}  // namespace quorlet::platform
