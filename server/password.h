#pragma once

// Password storage: Argon2id hashes in libsodium's self-describing text form.

#include <string>
#include <string_view>

#include "core/error.h"

namespace quorlet::server {

inline constexpr std::size_t k_min_password_length = 8;

Result<std::string> hash_password(std::string_view password);

// False for a wrong password and for a hash this library cannot read.
bool verify_password(std::string_view hash, std::string_view password);

}  // namespace quorlet::server
