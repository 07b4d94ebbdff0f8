#pragma once

// The pieces of an authorization-code sign-in with PKCE (S256).

#include <string>
#include <string_view>

namespace quorlet::auth {

struct PkcePair {
  // 32 random bytes, base64url without padding (43 characters).
  std::string verifier;
  // base64url(SHA-256(verifier)) without padding (43 characters).
  std::string challenge;
};

PkcePair make_pkce_pair();
// Every byte but A–Z, a–z, 0–9, "-", ".", "_" and "~" as "%" and two upper-case hex digits.
std::string percent_encode(std::string_view text);

// "http://127.0.0.1:<port>/": where the browser is sent back to.
std::string redirect_uri(int port);

// The backend's authorize page for `provider`, returning to `redirect` with a code bound to
// `challenge`.
std::string authorization_url(std::string_view authorize_endpoint, std::string_view provider,
                              std::string_view redirect, std::string_view challenge);

}  // namespace quorlet::auth
