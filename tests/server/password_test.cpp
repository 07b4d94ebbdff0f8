/*
 * Hashes passwords with hash_password and hands the resulting text back to verify_password, with
 * the right password and with altered ones. The hash text is all that passes between the two
 * calls, so whatever verification needs has to be inside it.
 */
#include "server/password.h"

#include <gtest/gtest.h>

namespace quorlet::server {
namespace {

TEST(PasswordHash, IsSaltedArgon2idThatOnlyTheRightPasswordOpens) {
  const auto first = hash_password("correct horse");
  const auto second = hash_password("correct horse");
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(first->starts_with("$argon2id$")) << *first;
  // The same password must not give the same text twice, which needs a new salt for each call.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->find("correct horse"), std::string::npos);

  EXPECT_TRUE(verify_password(*first, "correct horse"));
  EXPECT_TRUE(verify_password(*second, "correct horse"));
  EXPECT_FALSE(verify_password(*first, "correct horsE"));
  EXPECT_FALSE(verify_password(*first, "correct horse "));
  EXPECT_FALSE(verify_password(*first, ""));
}

TEST(PasswordHash, PasswordsWithNulAndNonAsciiBytesAreComparedWhole) {
  // The explicit length keeps the bytes after the NUL; built from the literal alone, the string
  // would end at "pass".
  const std::string with_nul("pass\0word", 9);
  const auto hash = hash_password(with_nul);
  ASSERT_TRUE(hash.ok());
  EXPECT_TRUE(verify_password(*hash, with_nul));
  EXPECT_FALSE(verify_password(*hash, "pass"));

  const auto umlaut = hash_password("pässwörd");
  ASSERT_TRUE(umlaut.ok());
  EXPECT_TRUE(verify_password(*umlaut, "pässwörd"));
  EXPECT_FALSE(verify_password(*umlaut, "passwword"));
}

TEST(PasswordHash, UnreadableHashesOpenNothing) {
  for (const char* hash : {"", "plain text", "$argon2id$v=19$m=65536,t=2,p=1$broken"}) {
    EXPECT_FALSE(verify_password(hash, "")) << hash;
    EXPECT_FALSE(verify_password(hash, "plain text")) << hash;
  }
}

}  // namespace
}  // namespace quorlet::server
