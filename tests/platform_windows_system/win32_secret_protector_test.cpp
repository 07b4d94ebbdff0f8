/*
 * Checks that protected secrets can be recovered, do not show in the blob, and differ each time.
 * Blobs that were altered or never came from the protector must give no value instead of wrong
 * bytes.
 */
#include "platform/windows/win32_secret_protector.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlet::platform {
namespace {

class RoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTrip, GivesTheBytesBackAndHidesThem) {
  Win32SecretProtector protector;
  const std::string& plain = GetParam();
  auto blob = protector.protect(plain);
  ASSERT_TRUE(blob.ok()) << blob.error().text;
  // An empty text is found in any string, and a single letter can turn up in a blob by chance.
  if (plain.size() >= 4) {
    EXPECT_EQ(blob->find(plain), std::string::npos);
  }
  EXPECT_EQ(protector.unprotect(*blob), plain);
}

// The value with zero bytes needs its length, 5, because a plain literal would end at the first
// zero.
INSTANTIATE_TEST_SUITE_P(Values, RoundTrip,
                         ::testing::Values(std::string(), std::string("a"),
                                           std::string("eyJhbGciOiJIUzI1NiJ9.session-token"),
                                           std::string("caf\xc3\xa9 \xe4\xbd\xa0\xe5\xa5\xbd"),
                                           std::string("\0\x01\xff\x7f\0", 5),
                                           std::string(200000, 'k')));

TEST(Win32SecretProtector, TheSameSecretProtectedTwiceGivesDifferentBlobs) {
  Win32SecretProtector protector;
  auto first = protector.protect("refresh-token");
  auto second = protector.protect("refresh-token");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(*first, *second);
}

TEST(Win32SecretProtector, DamagedTruncatedOrForeignBlobsReadAsNone) {
  Win32SecretProtector protector;
  auto blob = protector.protect("access-token-value");
  ASSERT_TRUE(blob.ok());
  std::string flipped = *blob;
  // XOR with a nonzero value always changes the byte, here one that lies 40 from the end.
  flipped[flipped.size() - 40] ^= 0x5a;
  for (const std::string& bad :
       {flipped, blob->substr(0, blob->size() / 2), blob->substr(0, blob->size() - 1),
        std::string(), std::string("access-token-value"), std::string(300, '\0')}) {
    // The bytes may be unprintable, so a failure names the size.
    EXPECT_EQ(protector.unprotect(bad), std::nullopt) << bad.size() << " bytes";
  }
}

}  // namespace
}  // namespace quorlet::platform
