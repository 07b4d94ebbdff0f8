/*
 * Seals a secret and checks that it opens only with its own key and unaltered bytes; the failures
 * tried here come back as nullopt.
 */
#include <gtest/gtest.h>

#include "core/crypto.h"

namespace quorlet {
namespace {

TEST(Seal, OpensOnlyWithTheSameKeyAndIntactBytes) {
  const auto key = crypto::random_secret_key();
  const std::string plain = "refresh-token-\xE2\x9C\x93";
  const auto sealed = crypto::seal(key, plain);
  EXPECT_EQ(sealed.find(plain), std::string::npos);
  EXPECT_EQ(crypto::open_sealed(key, sealed), plain);
  // A fresh nonce each time: the same text never gives the same blob.
  EXPECT_NE(crypto::seal(key, plain), sealed);

  EXPECT_EQ(crypto::open_sealed(crypto::random_secret_key(), sealed), std::nullopt);
  for (std::size_t cut : {std::size_t{0}, std::size_t{10}, sealed.size() - 1}) {
    EXPECT_EQ(crypto::open_sealed(key, sealed.substr(0, cut)), std::nullopt) << cut;
  }
  // Flips the lowest bit of the first byte, of byte 30 and of the last byte, since a change in any
  // of these places must be detected.
  for (std::size_t at : {std::size_t{0}, std::size_t{30}, sealed.size() - 1}) {
    auto altered = sealed;
    altered[at] = static_cast<char>(altered[at] ^ 1);
    EXPECT_EQ(crypto::open_sealed(key, altered), std::nullopt) << at;
  }
  // An empty text is valid: it opens to an empty string, which differs from nullopt.
  EXPECT_EQ(crypto::open_sealed(key, crypto::seal(key, "")), "");
}

}  // namespace
}  // namespace quorlet
