#pragma once

// The one door to the cryptographic library: random bytes, digests and encodings.
// The Linux build implements it with libsodium; other platforms swap the source file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlet::crypto {

// Fills the buffer from the operating system's secure random source.
void random_bytes(std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> random_bytes(std::size_t size);

// A random version-4 UUID in lower-case hyphenated form.
std::string uuid_v4();

std::array<std::uint8_t, 32> sha256(std::string_view data);

// SHA-256 of data that arrives piece by piece, so that none of it has to be held.
class Sha256Stream {
 public:
  Sha256Stream();
  void add(std::string_view piece);
  std::array<std::uint8_t, 32> finish();

 private:
  // The library's state, kept opaque so that its header stays out of this one.
  alignas(16) unsigned char state_[128];
};

// Lower-case hexadecimal, two digits a byte.
std::string hex_encode(std::string_view data);

// URL-safe base64 without padding.
std::string base64url_encode(std::string_view data);

// The S256 challenge of a PKCE verifier: base64url (no padding) of its SHA-256 digest. The
// client makes it and the backend stand-in checks it with the same function.
std::string pkce_challenge(std::string_view verifier);
std::optional<std::string> base64url_decode(std::string_view text);

// A key for sealing: 32 random bytes.
using SecretKey = std::array<std::uint8_t, 32>;
SecretKey random_secret_key();

// Standard base64 with padding, the form signing keys and signatures are handed around in.
std::string base64_encode(std::string_view data);
std::optional<std::string> base64_decode(std::string_view text);

// Ed25519 signatures over whole messages; keys and signatures as raw bytes.
struct SigningKeyPair {
  std::string public_key;  // 32 bytes
  std::string secret_key;  // 64 bytes
};
SigningKeyPair signing_key_pair();
// The detached 64-byte signature; an empty text when the secret key has the wrong length.
std::string sign_detached(std::string_view secret_key, std::string_view message);
// False for a signature or key of the wrong length as well as for a wrong signature.
bool verify_detached(std::string_view public_key, std::string_view signature,
                     std::string_view message);

// Compares two texts in a time that depends only on their lengths.
bool equal_in_constant_time(std::string_view a, std::string_view b);

// Authenticated encryption: a fresh random nonce followed by the ciphertext and its MAC.
std::string seal(const SecretKey& key, std::string_view plain);
// The plain bytes, or none when the blob is truncated, altered or sealed with another key.
std::optional<std::string> open_sealed(const SecretKey& key, std::string_view sealed);

}  // namespace quorlet::crypto
