/*
 * Makes the secret for one browser sign-in and the URL that carries only its hash. The verifier
 * stays with the caller, who needs it later to redeem the code, and the challenge goes into the
 * URL.
 */
#include "auth/pkce.h"

#include "core/crypto.h"

namespace quorlet::auth {

namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

PkcePair make_pkce_pair() {
  const auto bytes = crypto::random_bytes(32);
  std::string verifier = crypto::base64url_encode(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  std::string challenge = crypto::pkce_challenge(verifier);
  return {std::move(verifier), std::move(challenge)};
}

std::string percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    // Unsigned, so that c >> 4 indexes 0 to 15 even for bytes above 0x7F: the UTF-8 bytes C3 A9
    // become "%C3%A9".
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0x0f]);
    }
  }
  return out;
}

std::string redirect_uri(int port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

// The endpoint must not bring a query of its own, since "?" is appended. The challenge goes in
// unencoded because base64url without padding uses unreserved characters only.
std::string authorization_url(std::string_view authorize_endpoint, std::string_view provider,
                              std::string_view redirect, std::string_view challenge) {
  // The provider comes from a page; encoding it keeps it from adding parameters of its own.
  return std::string(authorize_endpoint) + "?provider=" + percent_encode(provider) +
         "&redirect_to=" + percent_encode(redirect) + "&code_challenge=" + std::string(challenge) +
         "&code_challenge_method=S256&flow_type=pkce";
}

}  // namespace quorlet::auth
