/*
 * Runs AuthService against a real database in a temporary directory, with a clock the tests move
 * by hand, so that lifetimes and limits can be checked to the second. Each test gets its own
 * storage, user and service; only the password hash is shared across a suite. A test typically
 * signs in or has a code issued, moves now_ where time matters, then uses the tokens again.
 * session_of and expect_invalid_grant are the two usual endings, for a grant that must succeed and
 * one that must be refused.
 */
#include "server/auth_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <latch>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "core/crypto.h"
#include "server/password.h"
#include "server/pkce.h"
#include "support/temp_dir.h"

namespace quorlet::server {
namespace {

constexpr std::string_view k_secret = "signing secret";
constexpr std::string_view k_password = "correct horse";
constexpr std::string_view k_verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
constexpr std::string_view k_other_verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXl";
constexpr std::string_view k_redirect = "http://127.0.0.1:51234/";
constexpr std::string_view k_client = "192.0.2.1";
constexpr std::uint64_t k_refresh_lifetime = 30 * 24 * 3600;

class AuthServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    password_hash_ = new std::string(hash_password(k_password).value());
  }
  static void TearDownTestSuite() { delete password_hash_; }

  void SetUp() override {
    storage_ = std::move(Storage::open(dir_.path() / "test.db").value());
    user_ = storage_->add_user("Ada@Example.com", *password_hash_).value();
    // The clock lambda reads now_ on each call, so raising now_ moves the service's time at once.
    // The account limit of 6 is above the network limit of 5, so a single network guessing reaches
    // its own limit first.
    auth_.emplace(
        *storage_, std::string(k_secret), [this] { return now_; },
        AuthSettings{.refresh_token_lifetime = k_refresh_lifetime,
                     .sign_in_failures_per_account = 6,
                     .sign_in_failures_per_network = 5});
  }

  // ADD_FAILURE is used because an ASSERT cannot return from a function that has a result. On
  // failure the test goes on with an empty Session. Tests that only need a grant to succeed call
  // this and drop the result.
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
    return auth_->issue_code(user_, crypto::pkce_challenge(verifier), k_redirect).value();
  }

  // Everything the database holds on disk, its write-ahead log included.
  std::string database_bytes() const {
    std::string bytes;
    for (const char* name : {"test.db", "test.db-wal"}) {
      std::ifstream in(dir_.path() / name, std::ios::binary);
      // A new stream for each file: inserting an empty or absent file sets failbit, which would
      // make a reused stream drop the next file.
      std::ostringstream text;
      text << in.rdbuf();
      bytes += text.str();
    }
    return bytes;
  }

  static inline std::string* password_hash_ = nullptr;
  // Members are destroyed in reverse order: the service first, then the storage it was given, and
  // the directory that holds the database last.
  testing::TempDir dir_;
  std::unique_ptr<Storage> storage_;
  User user_;
  std::uint64_t now_ = 1'700'000'000;
  std::optional<AuthService> auth_;
};

TEST_F(AuthServiceTest, PasswordGrantIssuesAnHourLongAccessToken) {
  const Session session =
      session_of(auth_->password_grant("ada@example.com", k_password, k_client));
  EXPECT_EQ(session.expires_in, 3600u);
  EXPECT_EQ(session.user.id, user_.id);
  EXPECT_EQ(session.user.email, "Ada@Example.com");
  EXPECT_FALSE(session.refresh_token.empty());

  const auto claims = auth_->verify_access_token(session.access_token);
  ASSERT_TRUE(claims.ok()) << claims.error().text;
  EXPECT_EQ(claims->sub, user_.id);
  EXPECT_EQ(claims->email, "Ada@Example.com");
  EXPECT_EQ(claims->exp, now_ + 3600);

  // The end is exclusive: 3599 seconds after issue the token still opens, and at 3600, when now_
  // equals exp, it does not.
  now_ += 3599;
  EXPECT_TRUE(auth_->verify_access_token(session.access_token).ok());
  now_ += 1;
  EXPECT_FALSE(auth_->verify_access_token(session.access_token).ok());
}

TEST_F(AuthServiceTest, WrongCredentialsGetTheSameAnswerWhetherTheUserExistsOrNot) {
  const auto wrong_password = auth_->password_grant("ada@example.com", "wrong horse", k_client);
  const auto unknown_user = auth_->password_grant("bob@example.com", k_password, k_client);
  expect_invalid_grant(wrong_password);
  expect_invalid_grant(unknown_user);
  // Even the message has to match, or the answer would tell which addresses have an account.
  EXPECT_EQ(wrong_password.failure().message, unknown_user.failure().message);
}

TEST_F(AuthServiceTest, RefreshTokensWorkOnceAndAreReplaced) {
  const Session first = session_of(auth_->password_grant("ada@example.com", k_password, k_client));
  // The signature depends only on the content and the secret, so a refresh within the same second
  // could yield an identical access token; ten seconds later exp differs.
  now_ += 10;
  const Session second = session_of(auth_->refresh_grant(first.refresh_token));
  EXPECT_NE(second.refresh_token, first.refresh_token);
  EXPECT_NE(second.access_token, first.access_token);
  EXPECT_EQ(second.user.id, user_.id);

  const Session third = session_of(auth_->refresh_grant(second.refresh_token));
  expect_invalid_grant(auth_->refresh_grant(""));
  EXPECT_TRUE(auth_->verify_access_token(third.access_token).ok());
}

// A refresh token used twice was copied: the thief's and the user's chain end together.
TEST_F(AuthServiceTest, ARefreshTokenUsedAgainRevokesItsSessionOnly) {
  const Session stolen = session_of(auth_->password_grant("ada@example.com", k_password, k_client));
  const Session other = session_of(auth_->password_grant("ada@example.com", k_password, k_client));
  const Session next = session_of(auth_->refresh_grant(stolen.refresh_token));

  // This token was spent by the refresh above. Presenting it again is refused and also ends the
  // session, which is why the token in next, never used before, fails too; other comes from a
  // separate sign-in and goes on.
  expect_invalid_grant(auth_->refresh_grant(stolen.refresh_token));
  expect_invalid_grant(auth_->refresh_grant(next.refresh_token));
  session_of(auth_->refresh_grant(other.refresh_token));
}

TEST_F(AuthServiceTest, RefreshTokensLastTheirLifetimeFromEachRefresh) {
  const Session first = session_of(auth_->password_grant("ada@example.com", k_password, k_client));
  // The first token is used in its last valid second. The second counts its lifetime from that
  // refresh, so it ends exactly k_refresh_lifetime later and not together with the first.
  now_ += k_refresh_lifetime - 1;
  const Session second = session_of(auth_->refresh_grant(first.refresh_token));
  now_ += k_refresh_lifetime;
  expect_invalid_grant(auth_->refresh_grant(second.refresh_token));
}

TEST_F(AuthServiceTest, SignOutEndsTheTokensOfThatSessionOnly) {
  const Session leaving =
      session_of(auth_->password_grant("ada@example.com", k_password, k_client));
  const Session staying =
      session_of(auth_->password_grant("ada@example.com", k_password, k_client));
  const Session renewed = session_of(auth_->refresh_grant(leaving.refresh_token));

  // The renewed access token belongs to the same session as the first.
  const auto claims = auth_->verify_access_token(renewed.access_token);
  ASSERT_TRUE(claims.ok());
  ASSERT_TRUE(auth_->sign_out(*claims).ok());
  expect_invalid_grant(auth_->refresh_grant(renewed.refresh_token));
  EXPECT_FALSE(auth_->verify_access_token(renewed.access_token).ok());
  // This token was issued before the refresh and has not expired, so the refusal shows that
  // verification also asks whether the session still lives.
  EXPECT_FALSE(auth_->verify_access_token(leaving.access_token).ok());
  EXPECT_TRUE(auth_->verify_access_token(staying.access_token).ok());
  session_of(auth_->refresh_grant(staying.refresh_token));
}

TEST_F(AuthServiceTest, AReplayedRefreshTokenEndsTheAccessTokensOfItsSession) {
  const Session stolen = session_of(auth_->password_grant("ada@example.com", k_password, k_client));
  const Session next = session_of(auth_->refresh_grant(stolen.refresh_token));
  ASSERT_TRUE(auth_->verify_access_token(next.access_token).ok());
  expect_invalid_grant(auth_->refresh_grant(stolen.refresh_token));
  EXPECT_FALSE(auth_->verify_access_token(next.access_token).ok());
}

// Well signed, but no session can be checked for it.
TEST_F(AuthServiceTest, AnAccessTokenNamingNoSessionOpensNothing) {
  // Gives the user a live session, so the token below is not refused for want of one; it merely
  // leaves out the fourth claim, session_id.
  session_of(auth_->password_grant("ada@example.com", k_password, k_client));
  const std::string token =
      sign_access_token({user_.id, "Ada@Example.com", now_ + 3600}, now_, k_secret);
  EXPECT_FALSE(auth_->verify_access_token(token).ok());
}

// Past the limit the password is not even checked: the right one is refused too, and says
// when to come back; the account stays open to other networks.
TEST_F(AuthServiceTest, GuessingFromOneNetworkDelaysThatNetworkOnly) {
  // Three failures stay below both limits from SetUp, so the refusal that follows comes from a
  // delay that sets in earlier. The refused attempt uses another host of the same /24 and another
  // letter case, which shows that neither escapes the count.
  for (int i = 0; i < 3; ++i)
    expect_invalid_grant(auth_->password_grant("ada@example.com", "wrong horse", k_client));
  const auto refused = auth_->password_grant("ADA@example.com", k_password, "192.0.2.77");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure().status, 429);
  EXPECT_EQ(refused.failure().retry_after, 1u);
  session_of(auth_->password_grant("ada@example.com", k_password, "198.51.100.7"));

  now_ += 1;
  session_of(auth_->password_grant("ada@example.com", k_password, k_client));
}

TEST_F(AuthServiceTest, ManyNetworksGuessingTogetherMeetTheAccountsCeiling) {
  for (int i = 0; i < 6; ++i) {
    expect_invalid_grant(auth_->password_grant("ada@example.com", "wrong horse",
                                               "203.0." + std::to_string(i) + ".1"));
  }
  EXPECT_EQ(
      auth_->check_credentials("ada@example.com", k_password, "198.51.100.7").failure().status,
      429);
  now_ += k_sign_in_window_seconds;
  session_of(auth_->password_grant("ada@example.com", k_password, "198.51.100.7"));
}

// With no time to wait for a free password check, sign-ins that find both taken are refused
// as busy; the ones that get one are checked.
TEST_F(AuthServiceTest, AtMostTwoPasswordChecksRunAtOnce) {
  AuthService busy(
      *storage_, std::string(k_secret), [this] { return now_; },
      AuthSettings{.password_check_wait = std::chrono::seconds(0)});
  constexpr int k_attempts = 6;
  // Holds the threads until all six have started, so that their checks overlap.
  std::latch start(k_attempts);
  std::vector<std::optional<Outcome<User>>> outcomes(k_attempts);
  {
    // Each thread fills its own slot of a vector that is not resized, so no lock is needed.
    // Leaving this block joins the jthreads, so the outcomes are complete before they are read.
    std::vector<std::jthread> threads;
    for (int i = 0; i < k_attempts; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        outcomes[i].emplace(busy.check_credentials("ada@example.com", "wrong horse",
                                                   "203.0." + std::to_string(i) + ".1"));
      });
    }
  }
  int checked = 0;
  int refused = 0;
  for (const auto& outcome : outcomes) {
    if (outcome->failure().status == 400) {
      ++checked;
    } else {
      EXPECT_EQ(outcome->failure().status, 503);
      EXPECT_GT(outcome->failure().retry_after, 0u);
      ++refused;
    }
  }
  // Lower bounds only: a check that finishes early frees its place for a late thread, so the split
  // of the six can vary between runs.
  EXPECT_GE(checked, 2);
  EXPECT_GE(refused, 1);
}

// Beyond its share, a network is refused at once instead of queueing for the checks.
TEST_F(AuthServiceTest, ANetworkHasAtMostTwoChecksInFlight) {
  constexpr int k_attempts = 5;  // within the network's failures, so none is refused for those
  std::latch start(k_attempts);
  std::vector<std::optional<Outcome<User>>> outcomes(k_attempts);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < k_attempts; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        outcomes[i].emplace(auth_->check_credentials("user" + std::to_string(i) + "@example.com",
                                                     "guess", "192.0.2." + std::to_string(i)));
      });
    }
  }
  int checked = 0;
  int refused = 0;
  for (const auto& outcome : outcomes) {
    if (outcome->failure().status == 400) {
      ++checked;
    } else {
      EXPECT_EQ(outcome->failure().status, 429);
      EXPECT_NE(outcome->failure().message.find("network"), std::string::npos);
      ++refused;
    }
  }
  EXPECT_GE(checked, 2);
  EXPECT_GE(refused, 1);
}

TEST_F(AuthServiceTest, OneNetworkGuessingManyAccountsIsStopped) {
  // No account sees more than one failure, yet five from one /24 use up the network's limit, and
  // the correct password from another host there is refused.
  for (int i = 0; i < 5; ++i) {
    expect_invalid_grant(
        auth_->password_grant("user" + std::to_string(i) + "@example.com", "guess", k_client));
  }
  EXPECT_EQ(auth_->password_grant("ada@example.com", k_password, "192.0.2.200").failure().status,
            429);
  session_of(auth_->password_grant("ada@example.com", k_password, "198.51.100.7"));
}

TEST_F(AuthServiceTest, TokensAndCodesAreNotStoredInTheClear) {
  const Session session =
      session_of(auth_->password_grant("ada@example.com", k_password, k_client));
  const std::string code = code_for(k_verifier);
  const std::string bytes = database_bytes();
  // Finding the user id first proves that the files were read; on empty bytes the three searches
  // below would pass without showing anything.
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

// AuthServiceTest is already a ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class CodeExchange : public AuthServiceTest, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(CodeExchange, CodeIsBoundToItsChallengeRedirectAndLifetime) {
  const auto& c = GetParam();
  // Issued for k_verifier and k_redirect in each row, so a row varies only what is presented later
  // and when. The last call of the test repeats the right pair, which leaves the spent or expired
  // code as the reason to refuse.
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

// A code lasts 300 seconds, end excluded: 299 passes and 300 does not. An empty redirect_uri is
// accepted, but one that is given has to match, down to the port.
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
