/*
 * Wraps libsodium behind functions that take and return standard C++ types. The library has to be
 * initialised before its random source is used, so entry points call ensure_initialised themselves
 * or reach it through random_bytes or the stream's constructor. Malformed input to decoding,
 * signing, verifying or opening is reported through the return value, while an unusable random
 * source ends the process.
 */
#include <sodium.h>

#include <cstdio>
#include <cstdlib>

#include "core/crypto.h"

namespace quorlet::crypto {

namespace {
void ensure_initialised() {
  // A static local is initialised once, even when several threads arrive together. sodium_init
  // returns a negative value only on failure; a library that is already initialised counts as
  // success.
  static const bool ready = [] {
    if (sodium_init() < 0) {
      std::fputs("fatal: the secure random source is unavailable\n", stderr);
      // Going on would mean keys and nonces without dependable randomness, so there is no error to
      // return.
      std::abort();
    }
    return true;
  }();
  (void)ready;
}
}  // namespace

void random_bytes(std::uint8_t* data, std::size_t size) {
  ensure_initialised();
  randombytes_buf(data, size);
}

std::vector<std::uint8_t> random_bytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  random_bytes(bytes.data(), bytes.size());
  return bytes;
}

std::string uuid_v4() {
  std::uint8_t b[16];
  random_bytes(b, sizeof b);
  // The high four bits carry the version and the low four stay random: 0xff becomes 0x4f.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  // The top two bits carry the variant and six stay random: 0xff becomes 0xbf, so this digit is
  // always 8, 9, a or b.
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Hyphens go before these bytes, which gives groups of 8, 4, 4, 4 and 12 digits, 36 characters
    // in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[b[i] >> 4]);
    out.push_back(hex[b[i] & 0x0f]);
  }
  return out;
}

std::array<std::uint8_t, 32> sha256(std::string_view data) {
  ensure_initialised();
  std::array<std::uint8_t, 32> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(data.data()),
                     data.size());
  return digest;
}

Sha256Stream::Sha256Stream() {
  // The header reserves raw bytes for the library's state, so these checks stop the build if a
  // libsodium version needs more room or stricter alignment.
  static_assert(sizeof(crypto_hash_sha256_state) <= sizeof state_);
  static_assert(alignof(crypto_hash_sha256_state) <= 16);  // state_ is aligned to 16
  // Done here once, so add and finish need no check of their own.
  ensure_initialised();
  crypto_hash_sha256_init(reinterpret_cast<crypto_hash_sha256_state*>(state_));
}

void Sha256Stream::add(std::string_view piece) {
  crypto_hash_sha256_update(reinterpret_cast<crypto_hash_sha256_state*>(state_),
                            reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
}

// Finalising uses up the state, so neither add nor finish may be called on this object afterwards.
std::array<std::uint8_t, 32> Sha256Stream::finish() {
  std::array<std::uint8_t, 32> digest{};
  crypto_hash_sha256_final(reinterpret_cast<crypto_hash_sha256_state*>(state_), digest.data());
  return digest;
}

std::string hex_encode(std::string_view data) {
  // The extra byte is for the NUL that sodium_bin2hex writes, and it is removed again below. Two
  // bytes "AB" need a buffer of 5 and give "4142".
  std::string out(data.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()),
                 data.size());
  out.pop_back();
  return out;
}

std::string base64url_encode(std::string_view data) {
  ensure_initialised();
  constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string out(sodium_base64_encoded_len(data.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()),
                    data.size(), variant);
  out.resize(out.size() - 1);  // the encoder writes a terminating NUL
  return out;
}

std::string pkce_challenge(std::string_view verifier) {
  const auto digest = sha256(verifier);
  // The raw 32 digest bytes are encoded, not their hexadecimal form, which gives 43 characters.
  return base64url_encode(
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::optional<std::string> base64url_decode(std::string_view text) {
  ensure_initialised();
  // An upper bound for the decoded size: 4 characters reserve 6 bytes and decode to at most 3. The
  // string is cut to the real length afterwards.
  std::string out(text.size() * 3 / 4 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder stops at the first character it doesn't know and can still
  // report success. Comparing that pointer with the end of the text is what rejects trailing
  // characters, including "=" padding in this variant.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::string base64_encode(std::string_view data) {
  ensure_initialised();
  constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
  std::string out(sodium_base64_encoded_len(data.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()),
                    data.size(), variant);
  out.resize(out.size() - 1);  // the encoder writes a terminating NUL
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  ensure_initialised();
  std::string out(text.size() * 3 / 4 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // The same end check as in base64url_decode, but this variant requires the padding: "QQ=="
  // decodes to one byte and "QQ" is refused.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

SigningKeyPair signing_key_pair() {
  ensure_initialised();
  SigningKeyPair pair{std::string(crypto_sign_PUBLICKEYBYTES, '\0'),
                      std::string(crypto_sign_SECRETKEYBYTES, '\0')};
  crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.public_key.data()),
                      reinterpret_cast<unsigned char*>(pair.secret_key.data()));
  return pair;
}

std::string sign_detached(std::string_view secret_key, std::string_view message) {
  ensure_initialised();
  // libsodium reads a fixed number of key bytes through the pointer, so a shorter key would be
  // read past its end.
  if (secret_key.size() != crypto_sign_SECRETKEYBYTES) return {};
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       reinterpret_cast<const unsigned char*>(secret_key.data()));
  return signature;
}

bool verify_detached(std::string_view public_key, std::string_view signature,
                     std::string_view message) {
  ensure_initialised();
  // The verifier takes no lengths for the key or the signature, so both have to be checked before
  // the call.
  if (public_key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES) {
    return false;
  }
  return crypto_sign_verify_detached(
             reinterpret_cast<const unsigned char*>(signature.data()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
             reinterpret_cast<const unsigned char*>(public_key.data())) == 0;
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  ensure_initialised();
  // The sizes are compared first because sodium_memcmp reads the same number of bytes from both
  // texts. Its running time doesn't depend on where they differ.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

SecretKey random_secret_key() {
  SecretKey key{};
  random_bytes(key.data(), key.size());
  return key;
}

// The key type is declared without the library's header, so its size is matched against
// libsodium's here.
static_assert(std::tuple_size_v<SecretKey> == crypto_secretbox_KEYBYTES);

std::string seal(const SecretKey& key, std::string_view plain) {
  // The layout is 24 bytes of nonce, 16 of MAC, then the ciphertext, which is as long as the plain
  // text: 5 bytes seal into 45.
  std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  // The nonce must be new for each message, since repeating one under the same key would expose
  // how the plain texts relate. It needs no secrecy and travels in front. This call also
  // initialises the library.
  random_bytes(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        key.data());
  return out;
}

std::optional<std::string> open_sealed(const SecretKey& key, std::string_view sealed) {
  ensure_initialised();
  constexpr std::size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  // Keeps the subtraction below from wrapping around. Exactly 40 bytes is allowed and opens to an
  // empty text if the MAC matches.
  if (sealed.size() < overhead) return std::nullopt;
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
  std::string plain(sealed.size() - overhead, '\0');
  // The length passed covers the MAC and the ciphertext but not the nonce. The MAC is verified
  // before the plain text is accepted, so altered data yields none and not garbled bytes.
  if (crypto_secretbox_open_easy(
          reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
          sealed.size() - crypto_secretbox_NONCEBYTES, nonce, key.data()) != 0) {
    return std::nullopt;
  }
  return plain;
}

}  // namespace quorlet::crypto
