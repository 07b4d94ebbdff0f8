#pragma once

// Sessions: who may have one (password check), how one is issued (an access token and a
// single-use refresh token), and the one-time codes of the browser sign-in.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "server/jwt.h"
#include "server/outcome.h"
#include "server/storage.h"

namespace quorlet::server {

inline constexpr std::uint64_t k_access_token_lifetime = 3600;
inline constexpr std::uint64_t k_code_lifetime = 300;

struct Session {
  std::string access_token;
  std::uint64_t expires_in;
  std::string refresh_token;
  User user;
};

class AuthService {
 public:
  using Clock = std::function<std::uint64_t()>;

  AuthService(Storage& storage, std::string jwt_secret, Clock now);

  // Failures carry status 400 and an OAuth error code, except storage failures (500).
  Outcome<Session> password_grant(std::string_view email, std::string_view password);
  Outcome<Session> refresh_grant(std::string_view refresh_token);
  // An empty redirect_uri is not checked; a given one must be the address the code went to.
  Outcome<Session> pkce_grant(std::string_view code, std::string_view verifier,
                              std::string_view redirect_uri);

  Outcome<User> check_credentials(std::string_view email, std::string_view password);
  // A fresh code for the user, bound to the challenge and to the redirect address.
  Outcome<std::string> issue_code(const User& user, std::string_view challenge,
                                  std::string_view redirect_to);

  Result<AccessClaims> verify_access_token(std::string_view token) const;

 private:
  Outcome<Session> start_session(const User& user);

  Storage& storage_;
  std::string jwt_secret_;
  Clock now_;
};

}  // namespace quorlet::server
