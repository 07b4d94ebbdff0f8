/*
 * Exercises the server's storage on a real SQLite file in a temporary directory. Users, refresh
 * tokens and one-time codes go in and come out through the same Storage object, or through a
 * second one opened later on the same file. Times are passed in as arguments, so expiry is tested
 * with small numbers instead of waiting. Refresh tokens belong to sessions, and what
 * use_refresh_token answers for one token shows what happened to its session. One case builds an
 * older database with plain SQLite calls and lets Storage open it.
 */
#include "server/storage.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "support/temp_dir.h"

namespace quorlet::server {
namespace {

using Kind = RefreshTokenUse::Kind;

// In the same unit as the times the tests pass in: a token saved at 100 runs out at 1100.
constexpr std::uint64_t k_lifetime = 1000;

class StorageTest : public ::testing::Test {
 protected:
  // The path is the same at each call, so a test reopens its database by letting one Storage go
  // and calling this again.
  std::unique_ptr<Storage> open() { return std::move(Storage::open(dir_.path() / "s.db").value()); }

  // Using a token changes what the next use of it answers, so the order of these calls matters in
  // the tests. A storage error also comes back as unknown, but it has failed the test by then and
  // cannot pass for an expected unknown.
  static Kind use(Storage& storage, std::string_view digest, std::uint64_t now) {
    const auto use = storage.use_refresh_token(digest, now, k_lifetime);
    EXPECT_TRUE(use.ok()) << use.error().text;
    return use ? use->kind : Kind::unknown;
  }

  testing::TempDir dir_;
};

TEST_F(StorageTest, EmailsAreUniqueWithoutRegardToCase) {
  auto storage = open();
  const auto ada = storage->add_user("ada@example.com", "hash");
  ASSERT_TRUE(ada.ok()) << ada.error().text;
  // A different password hash does not help: the address alone decides, and the second user is
  // refused with an error.
  EXPECT_FALSE(storage->add_user("ADA@example.COM", "other").ok());

  const auto found = storage->find_user_by_email("Ada@Example.Com");
  ASSERT_TRUE(found.ok() && found->has_value());
  EXPECT_EQ((*found)->id, ada->id);
  // The lookup ignores case, but the address comes back as it was first written.
  EXPECT_EQ((*found)->email, "ada@example.com");
  // An unknown address is a successful lookup without a value, not an error.
  EXPECT_FALSE(storage->find_user_by_email("bob@example.com")->has_value());
}

TEST_F(StorageTest, EverythingSurvivesAReopen) {
  std::string id;
  {
    // The inner scope closes this Storage before the next one opens, so what is read below comes
    // from the file.
    auto storage = open();
    id = storage->add_user("ada@example.com", "hash").value().id;
    ASSERT_TRUE(storage->save_refresh_token("token-digest", id, "session", 1, k_lifetime).ok());
    ASSERT_TRUE(storage->save_code("code-digest", {id, "challenge", "http://x", 500}, 1).ok());
  }
  auto storage = open();
  const auto user = storage->find_user_by_id(id);
  ASSERT_TRUE(user.ok() && user->has_value());
  EXPECT_EQ((*user)->password_hash, "hash");
  const auto token = storage->use_refresh_token("token-digest", 2, k_lifetime);
  ASSERT_TRUE(token.ok());
  EXPECT_EQ(token->kind, Kind::fresh);
  EXPECT_EQ(token->user_id, id);
  EXPECT_EQ(token->session_id, "session");
  // take_code is passed no time. It hands back the stored expiry along with the rest of the code.
  const auto code = storage->take_code("code-digest").value();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(code->challenge, "challenge");
  EXPECT_EQ(code->redirect_to, "http://x");
  EXPECT_EQ(code->expires_at, 500u);
}

TEST_F(StorageTest, CodesAreTakenOnce) {
  auto storage = open();
  const auto id = storage->add_user("ada@example.com", "hash").value().id;
  ASSERT_TRUE(storage->save_code("c", {id, "ch", "r", 500}, 1).ok());
  EXPECT_TRUE(storage->take_code("c")->has_value());
  // Taking a code removes it, so the second try finds nothing, again without an error.
  EXPECT_FALSE(storage->take_code("c")->has_value());
}

TEST_F(StorageTest, ARefreshTokenUsedTwiceRevokesItsSessionOnly) {
  auto storage = open();
  const auto id = storage->add_user("ada@example.com", "hash").value().id;
  // Two tokens in session a and one in session b show how far a reuse reaches.
  for (const char* digest : {"a1", "a2"})
    ASSERT_TRUE(storage->save_refresh_token(digest, id, "a", 1, k_lifetime).ok());
  ASSERT_TRUE(storage->save_refresh_token("b1", id, "b", 1, k_lifetime).ok());

  EXPECT_EQ(use(*storage, "a1", 2), Kind::fresh);
  // The second use of a1 is reported as reused once and ends session a. From then on a2, which was
  // never used, and a1 itself are unknown, while b1 in the other session still works.
  EXPECT_EQ(use(*storage, "a1", 3), Kind::reused);
  EXPECT_EQ(use(*storage, "a2", 4), Kind::unknown);
  EXPECT_EQ(use(*storage, "a1", 5), Kind::unknown);
  EXPECT_EQ(use(*storage, "b1", 6), Kind::fresh);
  EXPECT_EQ(use(*storage, "never", 7), Kind::unknown);
}

TEST_F(StorageTest, RefreshTokensExpireAfterTheirLifetime) {
  auto storage = open();
  const auto id = storage->add_user("ada@example.com", "hash").value().id;
  ASSERT_TRUE(storage->save_refresh_token("old", id, "s", 100, k_lifetime).ok());
  // A second token, in a session of its own, because a used one would answer reused instead of
  // expired.
  ASSERT_TRUE(storage->save_refresh_token("late", id, "t", 100, k_lifetime).ok());
  EXPECT_EQ(use(*storage, "old", 100 + k_lifetime - 1), Kind::fresh);
  // The end is exclusive: a token saved at 100 works at 1099 and is expired at 1100. The answer
  // expired comes once, after which the token is unknown.
  EXPECT_EQ(use(*storage, "late", 100 + k_lifetime), Kind::expired);
  EXPECT_EQ(use(*storage, "late", 100 + k_lifetime), Kind::unknown);
}

TEST_F(StorageTest, RevokingEndsTheSessionsNamed) {
  auto storage = open();
  const auto ada = storage->add_user("ada@example.com", "hash").value().id;
  const auto bob = storage->add_user("bob@example.com", "hash").value().id;
  // The first element names the tuple type, and the braced ones after it take the same type. The
  // user ada gets two sessions, a and b, so that revoking one can be told from revoking all of a
  // user's.
  for (const auto& [digest, user, session] :
       {std::tuple{"a1", ada, "a"}, {"a2", ada, "a"}, {"b1", ada, "b"}, {"c1", bob, "c"}}) {
    ASSERT_TRUE(storage->save_refresh_token(digest, user, session, 1, k_lifetime).ok());
  }
  ASSERT_TRUE(storage->revoke_session("a").ok());
  EXPECT_EQ(use(*storage, "a1", 2), Kind::unknown);
  EXPECT_EQ(use(*storage, "a2", 2), Kind::unknown);
  EXPECT_EQ(use(*storage, "b1", 2), Kind::fresh);

  EXPECT_FALSE(storage->session_is_live("a").value());
  // b1 was spent just above, yet its session is live: using a token does not end the session.
  EXPECT_TRUE(storage->session_is_live("b").value());
  EXPECT_TRUE(storage->session_is_live("c").value());
  // A session that never existed answers false rather than failing.
  EXPECT_FALSE(storage->session_is_live("never").value());
}

// A database written by the first version of the server, which kept no sessions.
TEST_F(StorageTest, ADatabaseFromBeforeSessionsKeepsItsUsersAndTokens) {
  // The same path that open() uses, so Storage finds this database already in place.
  const auto file = dir_.path() / "s.db";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The tokens have no session column here, and user_version 1 marks the old layout.
    ASSERT_EQ(sqlite3_exec(db, R"sql(
      CREATE TABLE users (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE COLLATE NOCASE,
        password_hash TEXT NOT NULL, created_at INTEGER NOT NULL);
      CREATE TABLE refresh_tokens (digest TEXT PRIMARY KEY,
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        created_at INTEGER NOT NULL);
      CREATE TABLE auth_codes (digest TEXT PRIMARY KEY,
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        challenge TEXT NOT NULL, redirect_to TEXT NOT NULL, expires_at INTEGER NOT NULL);
      INSERT INTO users VALUES ('u1', 'ada@example.com', 'hash', 1);
      INSERT INTO refresh_tokens VALUES ('t1', 'u1', 10), ('t2', 'u1', 10);
      PRAGMA user_version = 1;
    )sql",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  // The first open meets the old layout, the second one a file that has been opened before.
  // Neither may lose the user.
  for (int reopen = 0; reopen < 2; ++reopen) {
    auto storage = open();
    const auto user = storage->find_user_by_email("ada@example.com");
    ASSERT_TRUE(user.ok() && user->has_value());
    EXPECT_EQ((*user)->id, "u1");
  }
  auto storage = open();
  // Each old token is a session of its own: reusing one leaves the other working.
  EXPECT_EQ(use(*storage, "t1", 20), Kind::fresh);
  // If the old tokens had been put into one shared session, this reuse would end it and t2 would
  // be unknown below.
  EXPECT_EQ(use(*storage, "t1", 21), Kind::reused);
  // Called directly because use() returns the kind alone, and the user and session are needed too.
  // The session's name is made up during the upgrade, so the test asks just that there is one.
  const auto other = storage->use_refresh_token("t2", 22, k_lifetime);
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other->kind, Kind::fresh);
  EXPECT_EQ(other->user_id, "u1");
  EXPECT_FALSE(other->session_id.empty());
}

TEST_F(StorageTest, SavingACodeDropsExpiredOnes) {
  auto storage = open();
  const auto id = storage->add_user("ada@example.com", "hash").value().id;
  ASSERT_TRUE(storage->save_code("old", {id, "ch", "r", 100}, 50).ok());
  ASSERT_TRUE(storage->save_code("live", {id, "ch", "r", 400}, 50).ok());
  // Saving at time 300 drops the code that ended at 100 and keeps the one that ends at 400.
  ASSERT_TRUE(storage->save_code("new", {id, "ch", "r", 700}, 300).ok());
  EXPECT_FALSE(storage->take_code("old")->has_value());
  EXPECT_TRUE(storage->take_code("live")->has_value());
  EXPECT_TRUE(storage->take_code("new")->has_value());
}

TEST_F(StorageTest, AnUnwritablePlaceIsReportedNotThrown) {
  // Two parent directories are missing and open() does not create them. The error has to name the
  // file.
  const auto storage = Storage::open(dir_.path() / "missing" / "dir" / "s.db");
  ASSERT_FALSE(storage.ok());
  EXPECT_NE(storage.error().text.find("s.db"), std::string::npos) << storage.error().text;
}

}  // namespace
}  // namespace quorlet::server
