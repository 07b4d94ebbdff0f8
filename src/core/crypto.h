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

// URL-safe base64 without padding.
std::string base64url_encode(std::string_view data);
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace quorlet::crypto
