/*
 * Checks the parts of a PKCE sign-in request: the verifier and challenge pair, percent encoding,
 * and the authorization URL. The URL tests expect the redirect and the provider to be encoded by
 * the rules that the PercentEncode cases spell out.
 */
#include "auth/pkce.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/crypto.h"

namespace quorlet::auth {
namespace {

TEST(Pkce, PairsAre43UnpaddedCharactersAndFresh) {
  // 32 bytes are 256 bits, which take 43 characters of 6 bits in base64url without padding.
  const std::regex shape("^[A-Za-z0-9_-]{43}$");
  const auto first = make_pkce_pair();
  const auto second = make_pkce_pair();
  EXPECT_TRUE(std::regex_match(first.verifier, shape)) << first.verifier;
  EXPECT_TRUE(std::regex_match(first.challenge, shape)) << first.challenge;
  EXPECT_EQ(first.challenge, crypto::pkce_challenge(first.verifier));
  EXPECT_NE(first.verifier, second.verifier);
}

struct EncodeCase {
  std::string text;
  std::string encoded;
};

class PercentEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(PercentEncode, KeepsOnlyUnreservedBytes) {
  EXPECT_EQ(percent_encode(GetParam().text), GetParam().encoded);
}

// Encoding goes byte by byte: é is two bytes in UTF-8. The explicit length keeps the leading zero
// byte, which would otherwise end the string.
INSTANTIATE_TEST_SUITE_P(
    Texts, PercentEncode,
    ::testing::Values(EncodeCase{"http://127.0.0.1:51234/", "http%3A%2F%2F127.0.0.1%3A51234%2F"},
                      EncodeCase{"AZaz09-._~", "AZaz09-._~"}, EncodeCase{"a b+c", "a%20b%2Bc"},
                      EncodeCase{"é", "%C3%A9"}, EncodeCase{"", ""},
                      EncodeCase{std::string("\0\xff", 2), "%00%FF"}));

TEST(AuthorizationUrl, NamesProviderEncodedRedirectAndChallenge) {
  EXPECT_EQ(authorization_url("http://127.0.0.1:8787/auth/v1/authorize", "google",
                              redirect_uri(51234), "CHALLENGE"),
            "http://127.0.0.1:8787/auth/v1/authorize?provider=google"
            "&redirect_to=http%3A%2F%2F127.0.0.1%3A51234%2F&code_challenge=CHALLENGE"
            "&code_challenge_method=S256&flow_type=pkce");
}

TEST(AuthorizationUrl, AProviderCannotAddParametersOfItsOwn) {
  const auto url = authorization_url("https://b/auth/v1/authorize", "google&redirect_to=evil",
                                     redirect_uri(1), "C");
  // The & and = inside the provider come out as %26 and %3D and stay part of its value; the final
  // & shows that the next parameter starts only after it.
  EXPECT_NE(url.find("provider=google%26redirect_to%3Devil&"), std::string::npos) << url;
}

}  // namespace
}  // namespace quorlet::auth
