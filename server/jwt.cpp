/*
 * Signs and verifies access tokens made of three base64url parts joined by dots: header, payload
 * and an HMAC-SHA-256 over the first two as they stand in the token. Verification runs in a fixed
 * order: shape, signature, then JSON content and expiry, so the content is parsed only once the
 * signature has matched. Nothing is stored, and the caller supplies both the secret and the time.
 */
#include "server/jwt.h"

#include <sodium.h>

#include <array>
#include <nlohmann/json.hpp>

#include "core/crypto.h"

namespace quorlet::server {

namespace {

using Mac = std::array<unsigned char, crypto_auth_hmacsha256_BYTES>;

// The init, update, final form is used because init takes the key's length, so the secret may have
// any size.
Mac hmac_sha256(std::string_view message, std::string_view secret) {
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()),
                              secret.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  Mac mac{};
  crypto_auth_hmacsha256_final(&state, mac.data());
  return mac;
}

// The view points into mac and must not outlive it. In sign_access_token the temporary Mac lasts
// until the end of the full expression, which is long enough.
std::string_view as_text(const Mac& mac) {
  return {reinterpret_cast<const char*>(mac.data()), mac.size()};
}

}  // namespace

std::string sign_access_token(const AccessClaims& claims, std::uint64_t issued_at,
                              std::string_view secret) {
  const nlohmann::ordered_json header = {{"alg", "HS256"}, {"typ", "JWT"}};
  nlohmann::ordered_json payload = {
      {"sub", claims.sub}, {"email", claims.email}, {"iat", issued_at}, {"exp", claims.exp}};
  // Left out when empty; verify_access_token reads a missing member back as an empty id.
  if (!claims.session_id.empty()) payload["session_id"] = claims.session_id;
  const std::string signing_input =
      crypto::base64url_encode(header.dump()) + "." + crypto::base64url_encode(payload.dump());
  return signing_input + "." +
         crypto::base64url_encode(as_text(hmac_sha256(signing_input, secret)));
}

Result<AccessClaims> verify_access_token(std::string_view token, std::string_view secret,
                                         std::uint64_t now) {
  const auto first_dot = token.find('.');
  const auto last_dot = token.rfind('.');
  // Requires exactly two dots. In "a.b.c" they are at 1 and 3, and the search from 2 finds 3, the
  // last. In "a.b.c.d" it also finds 3, but the last is 5, so the token is refused.
  if (first_dot == std::string_view::npos || first_dot == last_dot ||
      token.find('.', first_dot + 1) != last_dot) {
    return Error{"malformed token"};
  }
  const auto signing_input = token.substr(0, last_dot);
  const auto signature = crypto::base64url_decode(token.substr(last_dot + 1));
  const Mac expected = hmac_sha256(signing_input, secret);
  // The sizes must match first, since sodium_memcmp reads expected.size() bytes from both sides.
  // It compares in constant time, so timing does not show how many bytes were right.
  if (!signature || signature->size() != expected.size() ||
      sodium_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    return Error{"bad token signature"};
  }

  const auto header_text = crypto::base64url_decode(token.substr(0, first_dot));
  const auto payload_text =
      crypto::base64url_decode(token.substr(first_dot + 1, last_dot - first_dot - 1));
  if (!header_text || !payload_text) return Error{"malformed token"};
  const auto header = nlohmann::json::parse(*header_text, nullptr, false);
  const auto payload = nlohmann::json::parse(*payload_text, nullptr, false);
  // The algorithm is fixed here, whatever the header claims; a header naming another one
  // (such as "none") is refused rather than trusted.
  if (!header.is_object() || !payload.is_object() || !header.contains("alg") ||
      header["alg"] != "HS256") {
    return Error{"malformed token"};
  }
  const auto sub = payload.find("sub");
  const auto email = payload.find("email");
  const auto exp = payload.find("exp");
  // A negative, fractional or quoted "exp" is not an unsigned number and is refused.
  if (sub == payload.end() || !sub->is_string() || email == payload.end() || !email->is_string() ||
      exp == payload.end() || !exp->is_number_unsigned()) {
    return Error{"malformed token"};
  }
  const auto session_id = payload.find("session_id");
  if (session_id != payload.end() && !session_id->is_string()) return Error{"malformed token"};
  AccessClaims claims{sub->get<std::string>(), email->get<std::string>(), exp->get<std::uint64_t>(),
                      session_id == payload.end() ? "" : session_id->get<std::string>()};
  // A token with exp 4600 is accepted at 4599 and expired at 4600.
  if (claims.exp <= now) return Error{"token expired"};
  return claims;
}

}  // namespace quorlet::server
