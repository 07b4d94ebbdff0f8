/*
 * Checks the crypto helpers against published vectors where they exist, and elsewhere against
 * their own inverses or altered inputs. It covers random identifiers, SHA-256 whole and streamed,
 * the text encodings, Ed25519 signatures and constant-time comparison. Keys and signatures are raw
 * bytes held in std::string, so reference values are converted from hex first. Malformed input is
 * answered with an empty optional, false or an empty string.
 */
#include "core/crypto.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace quorlet::crypto {
namespace {

TEST(Crypto, UuidsAreVersion4LowerCaseAndDistinct) {
  // The 4 opening the third group is the version, and the 8, 9, a or b opening the fourth is the
  // variant; capitals do not match.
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

TEST(Crypto, Sha256OfPiecesIsTheDigestOfTheWhole) {
  // The two-block vector of FIPS 180-2, cut across its block boundary and into empty pieces.
  const std::string message = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  // The message is 56 bytes, so a cut at 55 leaves one byte for the last piece, and cuts at 0 and
  // 56 leave one side empty.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{55}, message.size()}) {
    Sha256Stream stream;
    stream.add(std::string_view(message).substr(0, cut));
    stream.add("");
    stream.add(std::string_view(message).substr(cut));
    const auto digest = stream.finish();
    EXPECT_EQ(hex_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), 32)),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1")
        << cut;
  }
  // The explicit length keeps the leading zero byte, at which a plain literal would end.
  EXPECT_EQ(hex_encode(std::string("\x00\xff\x10", 3)), "00ff10");
}

TEST(Crypto, Base64urlRoundTripsAndRejectsForeignAlphabets) {
  // These bytes encode to AP_-Pz4, which has no padding and uses both characters that set the URL
  // alphabet apart.
  const std::string bytes("\x00\xff\xfe?>", 5);
  const auto encoded = base64url_encode(bytes);
  EXPECT_EQ(base64url_decode(encoded), bytes);
  EXPECT_EQ(base64url_decode(""), "");
  // The + and / belong to standard base64, and a space to neither alphabet.
  EXPECT_FALSE(base64url_decode("ab+/").has_value());
  EXPECT_FALSE(base64url_decode("a b").has_value());
}

// Takes two digits per byte, so "9d61" gives 0x9d and 0x61; a last unpaired digit is dropped.
std::string from_hex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

TEST(Crypto, Base64KeepsPaddingAndRejectsTheUrlAlphabet) {
  // Two bytes give three characters and one "="; six bytes give eight characters without padding.
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64_decode("Zm8="), "fo");
  EXPECT_FALSE(base64_decode("Zm8").has_value());
  EXPECT_FALSE(base64_decode("-_8=").has_value());
}

// The first test vector of RFC 8032 (an empty message).
TEST(Crypto, Ed25519MatchesTheReferenceVector) {
  const auto seed = from_hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  const auto public_key =
      from_hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  const auto signature = from_hex(
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701c"
      "f9b46bd25bf5f0595bbe24655141438e7a100b");
  // The secret key is the 32-byte seed followed by the 32-byte public key.
  EXPECT_EQ(sign_detached(seed + public_key, ""), signature);
  EXPECT_TRUE(verify_detached(public_key, signature, ""));
}

TEST(Crypto, Ed25519RefusesAlteredMessagesSignaturesAndKeys) {
  const auto pair = signing_key_pair();
  const auto other = signing_key_pair();
  const std::string message = "package bytes";
  const auto signature = sign_detached(pair.secret_key, message);
  auto flipped = signature;
  flipped[10] = static_cast<char>(flipped[10] ^ 1);
  EXPECT_TRUE(verify_detached(pair.public_key, signature, message));
  EXPECT_FALSE(verify_detached(pair.public_key, signature, message + "!"));
  EXPECT_FALSE(verify_detached(pair.public_key, flipped, message));
  EXPECT_FALSE(verify_detached(other.public_key, signature, message));
  // Dropping the first byte makes the length wrong: 63 bytes for the signature here, 31 for the
  // key below.
  EXPECT_FALSE(verify_detached(pair.public_key, signature.substr(1), message));
  EXPECT_FALSE(verify_detached(pair.public_key.substr(1), signature, message));
  // A secret key of the wrong length yields an empty signature, which callers can test for.
  EXPECT_EQ(sign_detached("short", message), "");
}

TEST(Crypto, ConstantTimeComparisonNeedsEqualLengthAndBytes) {
  EXPECT_TRUE(equal_in_constant_time("token", "token"));
  EXPECT_FALSE(equal_in_constant_time("token", "tokem"));
  EXPECT_FALSE(equal_in_constant_time("token", "token2"));
  EXPECT_TRUE(equal_in_constant_time("", ""));
}

}  // namespace
}  // namespace quorlet::crypto
