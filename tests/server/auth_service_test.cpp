#include "server/auth_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "server/password.h"
#include "server/pkce.h"
#include "server/support/temp_dir.h"

namespace quorlet::server {
namespace {

constexpr std::string_view k_secret = "signing secret";
constexpr std::string_view k_password = "correct horse";
constexpr std::string_view k_verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
constexpr std::string_view k_other_verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXl";
constexpr std::string_view k_redirect = "http://127.0.0.1:51234/";

class AuthServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    password_hash_ = new std::string(hash_password(k_password).value());
  }
  static void TearDownTestSuite() { delete password_hash_; }

  void SetUp() override {
    storage_ = std::move(Storage::open(dir_.path() / "test.db").value());
    user_ = storage_->add_user("Ada@Example.com", *password_hash_).value();
    auth_.emplace(*storage_, std::string(k_secret), [this] { return now_; });
  }

  static Session session_of(Outcome<Session> outcome) {
    if (!outcome) {
      ADD_FAILURE() << outcome.failure().code << ": " << outcome.failure().message;
      return {};
    }
    return std::move(outcome).value();
  }

  static void expect_invalid_grant(const Outcome<Session>& outcome) {
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.failure().status, 400);
    EXPECT_EQ(outcome.failure().code, "invalid_grant");
  }

  std::string code_for(std::string_view verifier) {
    return auth_->issue_code(user_, challenge_for(verifier), k_redirect).value();
  }

  // Everything the database holds on disk, its write-ahead log included.
  std::string database_bytes() const {
    std::string bytes;
    for (const char* name : {"test.db", "test.db-wal"}) {
      std::ifstream in(dir_.path() / name, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      bytes += text.str();
    }
    return bytes;
  }

  static inline std::string* password_hash_ = nullptr;
  testing::TempDir dir_;
  std::unique_ptr<Storage> storage_;
  User user_;
  std::uint64_t now_ = 1'700'000'000;
  std::optional<AuthService> auth_;
};

TEST_F(AuthServiceTest, PasswordGrantIssuesAnHourLongAccessToken) {
  const Session session = session_of(auth_->password_grant("ada@example.com", k_password));
  EXPECT_EQ(session.expires_in, 3600u);
  EXPECT_EQ(session.user.id, user_.id);
  EXPECT_EQ(session.user.email, "Ada@Example.com");
  EXPECT_FALSE(session.refresh_token.empty());

  const auto claims = auth_->verify_access_token(session.access_token);
  ASSERT_TRUE(claims.ok()) << claims.error().text;
  EXPECT_EQ(claims->sub, user_.id);
  EXPECT_EQ(claims->email, "Ada@Example.com");
  EXPECT_EQ(claims->exp, now_ + 3600);

  now_ += 3599;
  EXPECT_TRUE(auth_->verify_access_token(session.access_token).ok());
  now_ += 1;
  EXPECT_FALSE(auth_->verify_access_token(session.access_token).ok());
}

TEST_F(AuthServiceTest, WrongCredentialsGetTheSameAnswerWhetherTheUserExistsOrNot) {
  const auto wrong_password = auth_->password_grant("ada@example.com", "wrong horse");
  const auto unknown_user = auth_->password_grant("bob@example.com", k_password);
  expect_invalid_grant(wrong_password);
  expect_invalid_grant(unknown_user);
  EXPECT_EQ(wrong_password.failure().message, unknown_user.failure().message);
}

TEST_F(AuthServiceTest, RefreshTokensWorkOnceAndAreReplaced) {
  const Session first = session_of(auth_->password_grant("ada@example.com", k_password));
  now_ += 10;
  const Session second = session_of(auth_->refresh_grant(first.refresh_token));
  EXPECT_NE(second.refresh_token, first.refresh_token);
  EXPECT_NE(second.access_token, first.access_token);
  EXPECT_EQ(second.user.id, user_.id);

  expect_invalid_grant(auth_->refresh_grant(first.refresh_token));
  const Session third = session_of(auth_->refresh_grant(second.refresh_token));
  expect_invalid_grant(auth_->refresh_grant(second.refresh_token));
  expect_invalid_grant(auth_->refresh_grant(""));
  EXPECT_TRUE(auth_->verify_access_token(third.access_token).ok());
}

TEST_F(AuthServiceTest, TokensAndCodesAreNotStoredInTheClear) {
  const Session session = session_of(auth_->password_grant("ada@example.com", k_password));
  const std::string code = code_for(k_verifier);
  const std::string bytes = database_bytes();
  ASSERT_NE(bytes.find(user_.id), std::string::npos);
  EXPECT_EQ(bytes.find(session.refresh_token), std::string::npos);
  EXPECT_EQ(bytes.find(code), std::string::npos);
  EXPECT_EQ(bytes.find(k_password), std::string::npos);
}

struct ExchangeCase {
  const char* name;
  std::string_view verifier;
  std::string_view redirect_uri;
  std::uint64_t seconds_later;
  bool succeeds;
};

class CodeExchange : public AuthServiceTest, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(CodeExchange, CodeIsBoundToItsChallengeRedirectAndLifetime) {
  const auto& c = GetParam();
  const std::string code = code_for(k_verifier);
  now_ += c.seconds_later;
  const auto outcome = auth_->pkce_grant(code, c.verifier, c.redirect_uri);
  if (c.succeeds) {
    EXPECT_EQ(session_of(outcome).user.id, user_.id);
  } else {
    expect_invalid_grant(outcome);
  }
  // Whatever the outcome, the code is spent.
  expect_invalid_grant(auth_->pkce_grant(code, k_verifier, k_redirect));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodeExchange,
    ::testing::Values(
        ExchangeCase{"own_verifier", k_verifier, k_redirect, 0, true},
        ExchangeCase{"without_redirect_uri", k_verifier, "", 0, true},
        ExchangeCase{"just_before_expiry", k_verifier, k_redirect, 299, true},
        ExchangeCase{"expired", k_verifier, k_redirect, 300, false},
        ExchangeCase{"other_verifier", k_other_verifier, k_redirect, 0, false},
        ExchangeCase{"challenge_as_verifier", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
                     k_redirect, 0, false},
        ExchangeCase{"other_redirect", k_verifier, "http://127.0.0.1:51235/", 0, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(AuthServiceTest, UnknownCodesAreRefused) {
  expect_invalid_grant(auth_->pkce_grant("never-issued", k_verifier, k_redirect));
  expect_invalid_grant(auth_->pkce_grant("", k_verifier, k_redirect));
}

TEST_F(AuthServiceTest, EachCodeOnlyOpensItsOwnChallenge) {
  const std::string first = code_for(k_verifier);
  const std::string second = code_for(k_other_verifier);
  EXPECT_NE(first, second);
  expect_invalid_grant(auth_->pkce_grant(second, k_verifier, k_redirect));
  session_of(auth_->pkce_grant(first, k_verifier, k_redirect));
}

TEST_F(AuthServiceTest, AccessTokensFromAnotherSecretAreRefused) {
  const std::string foreign =
      sign_access_token({user_.id, "Ada@Example.com", now_ + 3600}, now_, "another secret");
  EXPECT_FALSE(auth_->verify_access_token(foreign).ok());
}

}  // namespace
}  // namespace quorlet::server
