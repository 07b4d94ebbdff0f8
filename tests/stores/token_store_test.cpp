/*
 * Checks that secrets saved under the auth folder can be loaded again, and that a file which
 * cannot be turned back into text reads as none. The fixture ties one store to a temporary
 * directory and a fake protector, whose failure member makes saving fail while it is set. Several
 * tests go behind the store and rewrite email.dat, so they rely on that file name and on loading
 * from the file each time.
 */
#include "stores/token_store.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_app_data_dir.h"
#include "platform/fake/fake_secret_protector.h"
#include "support/temp_dir.h"

namespace quorlet::stores {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

class TokenStoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  platform::FakeAppDataDir data_dir{dir.path()};
  platform::FakeSecretProtector protector;
  TokenStore tokens{data_dir, protector};
  std::filesystem::path email_file = dir.path() / "auth" / "email.dat";
};

TEST_F(TokenStoreTest, RoundTripsWithoutTheTextInTheFile) {
  ASSERT_TRUE(tokens.save_secret(k_email, "ada@example.com").ok());
  EXPECT_EQ(tokens.load_secret(k_email), "ada@example.com");
  EXPECT_EQ(read_text(email_file).find("ada@example.com"), std::string::npos);
  // A finished save must leave no temporary file beside the real one.
  EXPECT_EQ(testing::names_starting_with(email_file.parent_path(), "email.dat.tmp"),
            std::vector<std::string>{});
  ASSERT_TRUE(tokens.save_secret(k_email, "grace@example.com").ok());
  EXPECT_EQ(tokens.load_secret(k_email), "grace@example.com");
}

TEST_F(TokenStoreTest, ForeignTruncatedOrAlteredFilesReadAsNone) {
  // Each fake protector acts as a different user: what one has protected, another cannot open.
  platform::FakeSecretProtector other_user;
  ASSERT_TRUE(TokenStore(data_dir, other_user).save_secret(k_access_token, "jwt").ok());
  EXPECT_EQ(tokens.load_secret(k_access_token), std::nullopt);

  ASSERT_TRUE(tokens.save_secret(k_email, "ada@example.com").ok());
  const auto blob = read_text(email_file);
  write_text(email_file, blob.substr(0, blob.size() - 3));
  EXPECT_EQ(tokens.load_secret(k_email), std::nullopt);
  auto altered = blob;
  // Exclusive or with 0x40 flips one bit, so the byte differs from the saved one whatever its
  // value was.
  altered[5] = static_cast<char>(altered[5] ^ 0x40);
  write_text(email_file, altered);
  EXPECT_EQ(tokens.load_secret(k_email), std::nullopt);
  write_text(email_file, "");
  EXPECT_EQ(tokens.load_secret(k_email), std::nullopt);
}

TEST_F(TokenStoreTest, DeleteIsQuietAndSaveRecreatesTheDirectory) {
  tokens.delete_secret(k_refresh_token);  // never saved
  ASSERT_TRUE(tokens.save_secret(k_refresh_token, "r").ok());
  tokens.delete_secret(k_refresh_token);
  EXPECT_EQ(tokens.load_secret(k_refresh_token), std::nullopt);

  // The store has already saved into this folder, so it must not count on the folder still being
  // there.
  std::filesystem::remove_all(dir.path() / "auth");
  ASSERT_TRUE(tokens.save_secret(k_access_token, "a").ok());
  EXPECT_EQ(tokens.load_secret(k_access_token), "a");
}

TEST_F(TokenStoreTest, InvalidUtf8ReadsWithReplacementCharacters) {
  // The literal is split because a hex escape takes in every hex digit after it: "\xffb" would be
  // a single escape.
  ASSERT_TRUE(tokens
                  .save_secret(k_email,
                               "a\xff"
                               "b")
                  .ok());
  EXPECT_EQ(tokens.load_secret(k_email),
            "a\uFFFD"
            "b");
}

TEST_F(TokenStoreTest, FailuresLeaveEarlierItemsAlone) {
  ASSERT_TRUE(tokens.save_secret(k_email, "old@example.com").ok());
  // Protecting fails before the old file is replaced, so the old address must load once the
  // failure is cleared.
  protector.failure = "the keyring is locked";
  auto saved = tokens.save_secret(k_email, "new@example.com");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().text, "the keyring is locked");
  protector.failure.reset();
  EXPECT_EQ(tokens.load_secret(k_email), "old@example.com");

  platform::FakeAppDataDir nowhere(std::nullopt);
  TokenStore orphan(nowhere, protector);
  EXPECT_EQ(orphan.save_secret(k_email, "x").error().text, "no data directory");
  EXPECT_EQ(orphan.load_secret(k_email), std::nullopt);
  orphan.delete_secret(k_email);

  // An ordinary file stands where the data directory should be, so no auth folder can be made
  // beneath it.
  write_text(dir.path() / "blocked", "");
  platform::FakeAppDataDir blocked(dir.path() / "blocked");
  EXPECT_FALSE(TokenStore(blocked, protector).save_secret(k_email, "x").ok());
}

}  // namespace
}  // namespace quorlet::stores
