#include "core/crypto.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace quorlet::crypto {
namespace {

TEST(Crypto, UuidsAreVersion4LowerCaseAndDistinct) {
  const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const auto id = uuid_v4();
    EXPECT_TRUE(std::regex_match(id, shape)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(Crypto, Sha256AndBase64urlMatchKnownVectors) {
  const auto digest = sha256("abc");
  const std::string raw(digest.begin(), digest.end());
  EXPECT_EQ(base64url_encode(raw), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
  // The PKCE example pair of RFC 7636.
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Crypto, Base64urlRoundTripsAndRejectsForeignAlphabets) {
  const std::string bytes("\x00\xff\xfe?>", 5);
  const auto encoded = base64url_encode(bytes);
  EXPECT_EQ(base64url_decode(encoded), bytes);
  EXPECT_EQ(base64url_decode(""), "");
  EXPECT_FALSE(base64url_decode("ab+/").has_value());
  EXPECT_FALSE(base64url_decode("a b").has_value());
}

}  // namespace
}  // namespace quorlet::crypto
