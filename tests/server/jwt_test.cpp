/*
 * Checks signing and verification of access tokens, which take the secret and the time as
 * arguments, so no clock or storage is needed. A fixed token signed elsewhere and a round trip
 * show what is accepted. Two tables then show what is refused: the first holds altered, badly
 * timed or wrongly keyed tokens, the second uses sign_raw to put a correct signature on unfit
 * headers and claims, so that the signature cannot be the reason.
 */
#include "server/jwt.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include "core/crypto.h"

namespace quorlet::server {
namespace {

constexpr std::string_view k_secret = "shared secret";
// The tables below write this same number into their payload texts, so the two have to change
// together.
constexpr std::uint64_t k_exp = 2000000000;

// Signed by an independent implementation with k_secret.
constexpr std::string_view k_foreign_token =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."
    "eyJzdWIiOiJ1c2VyLTEiLCJlbWFpbCI6ImFkYUBleGFtcGxlLmNvbSIsImV4cCI6MjAwMDAwMDAwMH0."
    "2NOMFy_IIEpTJMmwd3qAotp0kMbky-OlcNyR6wTUesU";

TEST(AccessToken, AcceptsATokenSignedElsewhereWithTheSameSecret) {
  const auto claims = verify_access_token(k_foreign_token, k_secret, k_exp - 1);
  ASSERT_TRUE(claims.ok()) << claims.error().text;
  EXPECT_EQ(claims->sub, "user-1");
  EXPECT_EQ(claims->email, "ada@example.com");
  EXPECT_EQ(claims->exp, k_exp);
}

TEST(AccessToken, RoundTripsItsClaims) {
  const std::string token =
      sign_access_token({"user-2", "bo@example.com", k_exp, "session-9"}, 100, k_secret);
  const auto claims = verify_access_token(token, k_secret, k_exp - 1);
  ASSERT_TRUE(claims.ok()) << claims.error().text;
  EXPECT_EQ(claims->sub, "user-2");
  EXPECT_EQ(claims->email, "bo@example.com");
  EXPECT_EQ(claims->session_id, "session-9");
}

// One dot-separated section of a token: its text in base64url.
std::string part(std::string_view json) {
  return crypto::base64url_encode(json);
}

struct RejectedCase {
  const char* name;
  std::string token;
  std::string_view secret;
  std::uint64_t now;
};

class RejectedToken : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedToken, IsRefused) {
  const auto& c = GetParam();
  EXPECT_FALSE(verify_access_token(c.token, c.secret, c.now).ok());
}

// These three are initialised in the order written, which matters because the next two are cut
// from k_foreign: the header up to the first dot, the signature after the last.
const std::string k_foreign(k_foreign_token);
const std::string k_header = k_foreign.substr(0, k_foreign.find('.'));
const std::string k_signature = k_foreign.substr(k_foreign.rfind('.') + 1);

// A token is valid only while now is below exp, so k_exp itself is refused already. The tampered
// rows use k_exp - 1, the last valid second, so that expiry is not the cause.
INSTANTIATE_TEST_SUITE_P(
    Tampering, RejectedToken,
    ::testing::Values(
        RejectedCase{"other_secret", k_foreign, "another secret", k_exp - 1},
        RejectedCase{"expired", k_foreign, k_secret, k_exp + 1},
        RejectedCase{"expiring_now", k_foreign, k_secret, k_exp},
        // The payload changed to another user under the original signature.
        RejectedCase{"payload_swapped",
                     k_header + "." +
                         part(R"({"sub":"admin","email":"ada@example.com","exp":2000000000})") +
                         "." + k_signature,
                     k_secret, k_exp - 1},
        RejectedCase{"alg_none_unsigned",
                     part(R"({"alg":"none","typ":"JWT"})") + "." +
                         part(R"({"sub":"user-1","email":"ada@example.com","exp":2000000000})") +
                         ".",
                     k_secret, k_exp - 1},
        // Correctly signed with the secret, but the header names another algorithm.
        RejectedCase{"alg_none_signed",
                     "eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0."
                     "eyJzdWIiOiJ1c2VyLTEiLCJlbWFpbCI6ImFkYUBleGFtcGxlLmNvbSIsImV4cCI6MjAwMDAwMDAwM"
                     "H0.pLoe76f3Xc0faq5kKlv80A_bHwze9dgjZvjcV2lKrA0",
                     k_secret, k_exp - 1},
        RejectedCase{"two_parts", k_foreign.substr(0, k_foreign.rfind('.')), k_secret, k_exp - 1},
        RejectedCase{"four_parts", k_foreign + ".x", k_secret, k_exp - 1},
        RejectedCase{"empty", "", k_secret, 0},
        RejectedCase{"signature_truncated", k_foreign.substr(0, k_foreign.size() - 2), k_secret,
                     k_exp - 1}),
    [](const auto& info) { return info.param.name; });

// Signs any header and payload with HMAC-SHA256, as a careless or hostile issuer could.
std::string sign_raw(std::string_view header, std::string_view payload, std::string_view secret) {
  // The signature covers the encoded text with its dot, not the JSON itself.
  const std::string input = part(header) + "." + part(payload);
  crypto_auth_hmacsha256_state state;
  // The streaming calls take a key of any length. The one-shot crypto_auth_hmacsha256 reads a
  // fixed 32 bytes, more than the 13 of k_secret.
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()),
                              secret.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(input.data()),
                                input.size());
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_final(&state, mac);
  // The length is passed because the 32 bytes are binary and may contain zeros.
  return input + "." + part(std::string_view(reinterpret_cast<const char*>(mac), sizeof mac));
}

struct ClaimsCase {
  const char* name;
  const char* header;
  const char* payload;
};

class WellSignedButUnfit : public ::testing::TestWithParam<ClaimsCase> {};

TEST_P(WellSignedButUnfit, IsRefused) {
  const auto& c = GetParam();
  // A time of 1 is far below 2000000000, so the rows with a proper exp are not refused for their
  // age.
  EXPECT_FALSE(verify_access_token(sign_raw(c.header, c.payload, k_secret), k_secret, 1).ok());
}

constexpr const char* k_hs256 = R"({"alg":"HS256","typ":"JWT"})";

// Each row has one thing wrong. The -5 matters because, converted without a check to an unsigned
// 64-bit time like k_exp, it would become 18446744073709551611 and seem to lie far in the future.
// The alg rows carry a correct HMAC-SHA256 signature, so what the header says has to be enough for
// the refusal.
INSTANTIATE_TEST_SUITE_P(
    Claims, WellSignedButUnfit,
    ::testing::Values(
        ClaimsCase{"no_exp", k_hs256, R"({"sub":"u","email":"e@x"})"},
        ClaimsCase{"exp_as_text", k_hs256, R"({"sub":"u","email":"e@x","exp":"2000000000"})"},
        ClaimsCase{"negative_exp", k_hs256, R"({"sub":"u","email":"e@x","exp":-5})"},
        ClaimsCase{"no_sub", k_hs256, R"({"email":"e@x","exp":2000000000})"},
        ClaimsCase{"sub_not_text", k_hs256, R"({"sub":7,"email":"e@x","exp":2000000000})"},
        ClaimsCase{"no_email", k_hs256, R"({"sub":"u","exp":2000000000})"},
        ClaimsCase{"session_not_text", k_hs256,
                   R"({"sub":"u","email":"e@x","exp":2000000000,"session_id":3})"},
        ClaimsCase{"payload_not_object", k_hs256, R"([1,2])"},
        ClaimsCase{"payload_not_json", k_hs256, "{sub"},
        ClaimsCase{"alg_missing", R"({"typ":"JWT"})",
                   R"({"sub":"u","email":"e@x","exp":2000000000})"},
        ClaimsCase{"alg_hs512", R"({"alg":"HS512"})",
                   R"({"sub":"u","email":"e@x","exp":2000000000})"},
        ClaimsCase{"alg_not_text", R"({"alg":1})",
                   R"({"sub":"u","email":"e@x","exp":2000000000})"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorlet::server
