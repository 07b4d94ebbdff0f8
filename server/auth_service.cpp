#include "server/auth_service.h"

#include "core/crypto.h"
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

AuthService::AuthService(Storage& storage, std::string jwt_secret, Clock now)
    : storage_(storage), jwt_secret_(std::move(jwt_secret)), now_(std::move(now)) {}

Outcome<User> AuthService::check_credentials(std::string_view email, std::string_view password) {
  auto user = storage_.find_user_by_email(email);
  if (!user) return storage_failure(user.error());
  if (!user->has_value()) {
    (void)verify_password(decoy_hash(), password);
    return invalid_grant("Invalid login credentials");
  }
  if (!verify_password((*user)->password_hash, password)) {
    return invalid_grant("Invalid login credentials");
  }
  return std::move(**user);
}

Outcome<Session> AuthService::start_session(const User& user) {
  const std::uint64_t now = now_();
  Session session{
      sign_access_token({user.id, user.email, now + k_access_token_lifetime}, now, jwt_secret_),
      k_access_token_lifetime, random_token(), user};
  if (auto saved = storage_.save_refresh_token(digest_of(session.refresh_token), user.id, now);
      !saved) {
    return storage_failure(saved.error());
  }
  return session;
}

Outcome<Session> AuthService::password_grant(std::string_view email, std::string_view password) {
  auto user = check_credentials(email, password);
  if (!user) return user.failure();
  return start_session(user.value());
}

Outcome<Session> AuthService::refresh_grant(std::string_view refresh_token) {
  auto user_id = storage_.take_refresh_token(digest_of(refresh_token));
  if (!user_id) return storage_failure(user_id.error());
  if (!user_id->has_value()) return invalid_grant("Invalid Refresh Token");
  auto user = storage_.find_user_by_id(**user_id);
  if (!user) return storage_failure(user.error());
  if (!user->has_value()) return invalid_grant("Invalid Refresh Token");
  return start_session(**user);
}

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
  return start_session(**user);
}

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
  return server::verify_access_token(token, jwt_secret_, now_());
}

}  // namespace quorlet::server
