/*
 * Turns a password into a salted Argon2id text for storage and checks a later password against
 * such a text, initialising libsodium on first use.
 */
#include "server/password.h"

#include <sodium.h>

namespace quorlet::server {

namespace {
void ensure_sodium() {
  // A static local is initialised once even if several threads arrive together, and later calls
  // cost next to nothing.
  static const bool ready = sodium_init() >= 0;
  (void)ready;
}
}  // namespace

Result<std::string> hash_password(std::string_view password) {
  ensure_sodium();
  std::string hash(crypto_pwhash_STRBYTES, '\0');
  if (crypto_pwhash_str_alg(hash.data(), password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return Error{"out of memory while hashing the password"};
  }
  // The buffer has the library's maximum size, so the zero padding is cut off.
  hash.resize(hash.find('\0'));
  return hash;
}

bool verify_password(std::string_view hash, std::string_view password) {
  ensure_sodium();
  // The library wants a NUL-terminated hash.
  const std::string terminated(hash);
  return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

}  // namespace quorlet::server
