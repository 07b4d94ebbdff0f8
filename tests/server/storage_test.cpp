#include "server/storage.h"

#include <gtest/gtest.h>

#include "server/support/temp_dir.h"

namespace quorlet::server {
namespace {

class StorageTest : public ::testing::Test {
 protected:
  std::unique_ptr<Storage> open() { return std::move(Storage::open(dir_.path() / "s.db").value()); }

  testing::TempDir dir_;
};

TEST_F(StorageTest, EmailsAreUniqueWithoutRegardToCase) {
  auto storage = open();
  const auto ada = storage->add_user("ada@example.com", "hash");
  ASSERT_TRUE(ada.ok()) << ada.error().text;
  EXPECT_FALSE(storage->add_user("ADA@example.COM", "other").ok());

  const auto found = storage->find_user_by_email("Ada@Example.Com");
  ASSERT_TRUE(found.ok() && found->has_value());
  EXPECT_EQ((*found)->id, ada->id);
  EXPECT_EQ((*found)->email, "ada@example.com");
  EXPECT_FALSE(storage->find_user_by_email("bob@example.com")->has_value());
}

TEST_F(StorageTest, EverythingSurvivesAReopen) {
  std::string id;
  {
    auto storage = open();
    id = storage->add_user("ada@example.com", "hash").value().id;
    ASSERT_TRUE(storage->save_refresh_token("token-digest", id, 1).ok());
    ASSERT_TRUE(storage->save_code("code-digest", {id, "challenge", "http://x", 500}, 1).ok());
  }
  auto storage = open();
  const auto user = storage->find_user_by_id(id);
  ASSERT_TRUE(user.ok() && user->has_value());
  EXPECT_EQ((*user)->password_hash, "hash");
  EXPECT_EQ(storage->take_refresh_token("token-digest").value(), std::optional<std::string>(id));
  const auto code = storage->take_code("code-digest").value();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(code->challenge, "challenge");
  EXPECT_EQ(code->redirect_to, "http://x");
  EXPECT_EQ(code->expires_at, 500u);
}

TEST_F(StorageTest, TakingRemoves) {
  auto storage = open();
  const auto id = storage->add_user("ada@example.com", "hash").value().id;
  ASSERT_TRUE(storage->save_refresh_token("t", id, 1).ok());
  ASSERT_TRUE(storage->save_code("c", {id, "ch", "r", 500}, 1).ok());
  EXPECT_TRUE(storage->take_refresh_token("t")->has_value());
  EXPECT_FALSE(storage->take_refresh_token("t")->has_value());
  EXPECT_TRUE(storage->take_code("c")->has_value());
  EXPECT_FALSE(storage->take_code("c")->has_value());
}

TEST_F(StorageTest, SavingACodeDropsExpiredOnes) {
  auto storage = open();
  const auto id = storage->add_user("ada@example.com", "hash").value().id;
  ASSERT_TRUE(storage->save_code("old", {id, "ch", "r", 100}, 50).ok());
  ASSERT_TRUE(storage->save_code("live", {id, "ch", "r", 400}, 50).ok());
  ASSERT_TRUE(storage->save_code("new", {id, "ch", "r", 700}, 300).ok());
  EXPECT_FALSE(storage->take_code("old")->has_value());
  EXPECT_TRUE(storage->take_code("live")->has_value());
  EXPECT_TRUE(storage->take_code("new")->has_value());
}

TEST_F(StorageTest, AnUnwritablePlaceIsReportedNotThrown) {
  const auto storage = Storage::open(dir_.path() / "missing" / "dir" / "s.db");
  ASSERT_FALSE(storage.ok());
  EXPECT_NE(storage.error().text.find("s.db"), std::string::npos) << storage.error().text;
}

}  // namespace
}  // namespace quorlet::server
