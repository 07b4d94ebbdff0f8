#pragma once

// Proof Key for Code Exchange with the S256 method.

#include <string>
#include <string_view>

namespace quorlet::server {

// A challenge is the unpadded base64url form of a SHA-256 digest: 43 characters.
bool is_valid_challenge(std::string_view challenge);

// A verifier is 43 to 128 characters of A-Z a-z 0-9 - . _ ~
bool is_valid_verifier(std::string_view verifier);

// Constant time in the contents of the challenge.
bool verifier_matches(std::string_view verifier, std::string_view challenge);

}  // namespace quorlet::server
