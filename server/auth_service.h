#pragma once

// Sessions: who may have one (password check), how one is issued (an access token and a
// single-use refresh token), how one ends, and the one-time codes of the browser sign-in.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "server/jwt.h"
#include "server/outcome.h"
#include "server/password_check_queue.h"
#include "server/sign_in_throttle.h"
#include "server/storage.h"

namespace quorlet::server {

inline constexpr std::uint64_t k_access_token_lifetime = 3600;
inline constexpr std::uint64_t k_code_lifetime = 300;
// Each password check takes 64 MB for a moment; more at once would only share the cores.
inline constexpr std::size_t k_concurrent_password_checks = 2;
// Checks running or waiting for one network (see address_group).
inline constexpr std::size_t k_password_checks_per_network = 2;

struct AuthSettings {
  std::uint64_t refresh_token_lifetime = 30 * 24 * 3600;  // seconds
  std::uint64_t sign_in_failures_per_account = 100;
  std::uint64_t sign_in_failures_per_network = 50;
  // How long a sign-in waits for a password check to be free before it is refused as busy.
  std::chrono::seconds password_check_wait{60};
};

struct Session {
  std::string access_token;
  std::uint64_t expires_in;
  std::string refresh_token;
  User user;
};

class AuthService {
 public:
  using Clock = std::function<std::uint64_t()>;

  AuthService(Storage& storage, std::string jwt_secret, Clock now, AuthSettings settings = {});

  // Failures carry status 400 and an OAuth error code, except storage failures (500), too many
  // failed sign-ins or sign-ins at once from the client's network (429) and a server too busy
  // to check a password (503); the last two say when to try again. `client` is the address
  // the request came from.
  Outcome<Session> password_grant(std::string_view email, std::string_view password,
                                  std::string_view client);
  // A refresh token presented a second time revokes its whole session.
  Outcome<Session> refresh_grant(std::string_view refresh_token);
  // An empty redirect_uri is not checked; a given one must be the address the code went to.
  Outcome<Session> pkce_grant(std::string_view code, std::string_view verifier,
                              std::string_view redirect_uri);

  Outcome<User> check_credentials(std::string_view email, std::string_view password,
                                  std::string_view client);
  // A fresh code for the user, bound to the challenge and to the redirect address.
  Outcome<std::string> issue_code(const User& user, std::string_view challenge,
                                  std::string_view redirect_to);

  // Signed by this server, unexpired, and of a session that has not ended.
  Result<AccessClaims> verify_access_token(std::string_view token) const;
  // Ends the session the access token belongs to: its refresh and access tokens.
  Outcome<bool> sign_out(const AccessClaims& claims);

 private:
  Outcome<User> verify_credentials(std::string_view email, std::string_view password);
  // A new session, or the next token of `session_id`.
  Outcome<Session> issue_session(const User& user, std::string session_id = {});

  Storage& storage_;
  std::string jwt_secret_;
  Clock now_;
  AuthSettings settings_;
  SignInThrottle throttle_;
  PasswordCheckQueue password_checks_{k_concurrent_password_checks, k_password_checks_per_network};
};

}  // namespace quorlet::server
