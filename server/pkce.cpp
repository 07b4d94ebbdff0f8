/*
 * Checks the form of PKCE challenges and verifiers and whether a verifier hashes to a given
 * challenge.
 */
#include "server/pkce.h"

#include <sodium.h>

#include <algorithm>

#include "core/crypto.h"

namespace quorlet::server {

namespace {

bool is_base64url_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

bool is_valid_challenge(std::string_view challenge) {
  return challenge.size() == 43 &&
         std::all_of(challenge.begin(), challenge.end(), is_base64url_char);
}

bool is_valid_verifier(std::string_view verifier) {
  return verifier.size() >= 43 && verifier.size() <= 128 &&
         std::all_of(verifier.begin(), verifier.end(),
                     [](char c) { return is_base64url_char(c) || c == '.' || c == '~'; });
}

bool verifier_matches(std::string_view verifier, std::string_view challenge) {
  // A malformed verifier is refused before any hashing.
  if (!is_valid_verifier(verifier)) return false;
  const std::string expected = crypto::pkce_challenge(verifier);
  // The sizes must be compared first, because sodium_memcmp reads expected.size() bytes from both
  // sides and would run past the end of a shorter challenge.
  return expected.size() == challenge.size() &&
         sodium_memcmp(expected.data(), challenge.data(), expected.size()) == 0;
}

}  // namespace quorlet::server
