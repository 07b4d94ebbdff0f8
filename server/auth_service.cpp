/*
 * Turns a password, a refresh token or a one-time code into a session, and later checks or ends
 * that session. The three grants establish the user in their own ways, then meet in issue_session,
 * which signs an access token and saves a new refresh token under one session id. That id ties the
 * rest together: refresh_grant carries it on, sign_out revokes it, and verify_access_token asks
 * storage whether it is still live. Password checks first pass a throttle and a queue whose counts
 * are shared by concurrent callers.
 */
#include "server/auth_service.h"

#include "core/crypto.h"
#include "server/address_group.h"
#include "server/password.h"
#include "server/pkce.h"

namespace quorlet::server {

namespace {

Failure invalid_grant(std::string message) {
  return {400, "invalid_grant", std::move(message)};
}
Failure storage_failure(const Error& error) {
  return {500, "server_error", error.text};
}

std::string random_token() {
  const auto bytes = crypto::random_bytes(32);
  return crypto::base64url_encode(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Storage gets this digest in place of a refresh token or code, on saving and on lookup alike.
// There is no salt, because the same secret must give the same digest to be found again.
std::string digest_of(std::string_view secret) {
  const auto digest = crypto::sha256(secret);
  return crypto::base64url_encode(
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// Checked against unknown e-mails too, so the answer time does not tell which ones exist.
const std::string& decoy_hash() {
  static const std::string hash = hash_password("decoy password").value();
  return hash;
}

}  // namespace

// throttle_ takes the member now_ because the parameter has already been moved from. This relies
// on now_ being declared ahead of throttle_ in the class, since members are initialised in
// declaration order.
AuthService::AuthService(Storage& storage, std::string jwt_secret, Clock now, AuthSettings settings)
    : storage_(storage),
      jwt_secret_(std::move(jwt_secret)),
      now_(std::move(now)),
      settings_(settings),
      throttle_(settings.sign_in_failures_per_account, settings.sign_in_failures_per_network,
                now_) {}

// Once begin_attempt has returned 0, each return below first reports the attempt to the throttle
// as succeeded, failed or abandoned; a new early return must do the same. Only a granted queue
// entry is followed by leave.
Outcome<User> AuthService::check_credentials(std::string_view email, std::string_view password,
                                             std::string_view client) {
  const std::string network = address_group(client);
  if (const std::uint64_t wait = throttle_.begin_attempt(email, network); wait > 0) {
    return Failure{429, "over_request_rate_limit",
                   "Too many failed sign-ins; try again in " + std::to_string(wait) + " seconds",
                   wait};
  }
  switch (password_checks_.enter(network, settings_.password_check_wait)) {
    case PasswordCheckQueue::Entry::granted:
      break;
    case PasswordCheckQueue::Entry::network_busy:
      throttle_.abandoned(email, network);
      return Failure{429, "over_request_rate_limit",
                     "Too many sign-ins at once from your network; try again in a moment", 1};
    case PasswordCheckQueue::Entry::timed_out:
      throttle_.abandoned(email, network);
      return Failure{503, "server_busy", "The server is busy; try again in a moment", 5};
  }
  auto user = verify_credentials(email, password);
  password_checks_.leave(network);
  // verify_credentials fails with 400 for wrong credentials and 500 for storage, so the status
  // decides whether this counts as a failed sign-in.
  if (user) {
    throttle_.succeeded(email, network);
  } else if (user.failure().status == 400) {
    throttle_.failed(email, network);
  } else {
    throttle_.abandoned(email, network);  // the database failed, not the password
  }
  return user;
}

Outcome<User> AuthService::verify_credentials(std::string_view email, std::string_view password) {
  auto user = storage_.find_user_by_email(email);
  if (!user) return storage_failure(user.error());
  if (!user->has_value()) {
    (void)verify_password(decoy_hash(), password);
    // The same answer as for a wrong password, so the reply does not reveal whether the account
    // exists.
    return invalid_grant("Invalid login credentials");
  }
  if (!verify_password((*user)->password_hash, password)) {
    return invalid_grant("Invalid login credentials");
  }
  return std::move(**user);
}

// An empty session_id starts a new session. The tokens are returned only after the refresh token's
// digest is saved, as an unsaved one could not be redeemed. With now = 1000 the access token
// expires at 4600.
Outcome<Session> AuthService::issue_session(const User& user, std::string session_id) {
  if (session_id.empty()) session_id = random_token();
  const std::uint64_t now = now_();
  Session session{
      sign_access_token({user.id, user.email, now + k_access_token_lifetime, session_id}, now,
                        jwt_secret_),
      k_access_token_lifetime, random_token(), user};
  if (auto saved = storage_.save_refresh_token(digest_of(session.refresh_token), user.id,
                                               session_id, now, settings_.refresh_token_lifetime);
      !saved) {
    return storage_failure(saved.error());
  }
  return session;
}

Outcome<Session> AuthService::password_grant(std::string_view email, std::string_view password,
                                             std::string_view client) {
  auto user = check_credentials(email, password, client);
  if (!user) return user.failure();
  return issue_session(user.value());
}

Outcome<Session> AuthService::refresh_grant(std::string_view refresh_token) {
  auto use = storage_.use_refresh_token(digest_of(refresh_token), now_(),
                                        settings_.refresh_token_lifetime);
  if (!use) return storage_failure(use.error());
  switch (use->kind) {
    case RefreshTokenUse::Kind::unknown:
      return invalid_grant("Invalid Refresh Token");
    case RefreshTokenUse::Kind::expired:
      return invalid_grant("Invalid Refresh Token: Refresh Token Expired");
    case RefreshTokenUse::Kind::reused:
      return invalid_grant("Invalid Refresh Token: Already Used; the session is revoked");
    case RefreshTokenUse::Kind::fresh:
      break;
  }
  // The user is read again so that the new access token carries the e-mail now on record, and a
  // user who no longer exists gets no session.
  auto user = storage_.find_user_by_id(use->user_id);
  if (!user) return storage_failure(user.error());
  if (!user->has_value()) return invalid_grant("Invalid Refresh Token");
  return issue_session(**user, use->session_id);
}

// issue_session stores no access token, so those still unexpired stop working through the
// session_is_live check in verify_access_token.
Outcome<bool> AuthService::sign_out(const AccessClaims& claims) {
  if (auto revoked = storage_.revoke_session(claims.session_id); !revoked) {
    return storage_failure(revoked.error());
  }
  return true;
}

// The code is taken from storage before the checks, and nothing here puts it back when one fails.
// A code issued at 1000 expires at 1300: it passes at 1299 and is refused at 1300.
Outcome<Session> AuthService::pkce_grant(std::string_view code, std::string_view verifier,
                                         std::string_view redirect_uri) {
  auto pending = storage_.take_code(digest_of(code));
  if (!pending) return storage_failure(pending.error());
  if (!pending->has_value()) return invalid_grant("invalid or already used authorization code");
  const PendingCode& grant = **pending;
  if (grant.expires_at <= now_()) return invalid_grant("authorization code expired");
  if (!verifier_matches(verifier, grant.challenge)) {
    return invalid_grant("code verifier does not match the code challenge");
  }
  if (!redirect_uri.empty() && redirect_uri != grant.redirect_to) {
    return invalid_grant("redirect_uri does not match the authorization request");
  }
  auto user = storage_.find_user_by_id(grant.user_id);
  if (!user) return storage_failure(user.error());
  if (!user->has_value()) return invalid_grant("invalid or already used authorization code");
  return issue_session(**user);
}

// The plain code exists only in the return value. The challenge and address are kept as given, for
// pkce_grant to compare with what the client then presents.
Outcome<std::string> AuthService::issue_code(const User& user, std::string_view challenge,
                                             std::string_view redirect_to) {
  std::string code = random_token();
  const std::uint64_t now = now_();
  const PendingCode pending{user.id, std::string(challenge), std::string(redirect_to),
                            now + k_code_lifetime};
  if (auto saved = storage_.save_code(digest_of(code), pending, now); !saved) {
    return storage_failure(saved.error());
  }
  return code;
}

Result<AccessClaims> AuthService::verify_access_token(std::string_view token) const {
  // The server:: prefix is needed because this member hides the free function of the same name.
  // Signature and expiry come first, so a forged or expired token causes no storage lookup.
  auto claims = server::verify_access_token(token, jwt_secret_, now_());
  if (!claims) return claims;
  // A signed-out session's tokens stop at once, not when they run out.
  if (claims->session_id.empty()) return Error{"the access token names no session"};
  auto live = storage_.session_is_live(claims->session_id);
  if (!live) return live.error();
  if (!*live) return Error{"the access token's session has ended"};
  return claims;
}

}  // namespace quorlet::server
