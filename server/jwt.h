#pragma once

// Access tokens: HS256 JSON Web Tokens signed with the server's own secret.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"

namespace quorlet::server {

struct AccessClaims {
  std::string sub;  // the user's id
  std::string email;
  std::uint64_t exp;  // seconds since 1970
  // The sign-in this token belongs to; empty in tokens made before sessions were named.
  std::string session_id = {};
};

std::string sign_access_token(const AccessClaims& claims, std::uint64_t issued_at,
                              std::string_view secret);

// Accepts only an HS256 token with a valid signature, a text "sub" and "email", and an "exp"
// later than now; "session_id", when present, must be a text.
Result<AccessClaims> verify_access_token(std::string_view token, std::string_view secret,
                                         std::uint64_t now);

}  // namespace quorlet::server
