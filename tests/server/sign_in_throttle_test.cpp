/*
 * Drives the sign-in throttle with a clock that the tests move by hand, so long waits are checked
 * without sleeping. begin_attempt answers 0 to let an attempt through or the seconds still to
 * wait, and failed, succeeded or abandoned then settles it for the same account and network. The
 * cases cover three separate limits: one account from one network, one account over many networks,
 * and one network over many accounts. The last case checks that the memory behind them stays
 * bounded.
 */
#include "server/sign_in_throttle.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlet::server {
namespace {

constexpr std::string_view k_ada = "ada@example.com";
constexpr std::string_view k_home = "203.0.113.0/24";

class SignInThrottleTest : public ::testing::Test {
 protected:
  // A wrong password from the network, which must be let through.
  void fail(std::string_view account, std::string_view network) {
    // A fatal assertion leaves this helper but not the test that called it: after a refusal the
    // failure goes unrecorded and the test runs on.
    ASSERT_EQ(throttle.begin_attempt(account, network), 0u) << account << " from " << network;
    throttle.failed(account, network);
  }

  std::uint64_t now = 1'700'000'000;
  // 20 failures are the account's ceiling and 50 the network's. The lambda reads now at each call,
  // so adding to now moves the throttle's time.
  SignInThrottle throttle{20, 50, [this] { return now; }};
};

TEST_F(SignInThrottleTest, EachFurtherFailureFromOneNetworkWaitsTwiceAsLong) {
  for (int i = 0; i < 3; ++i)
    fail(k_ada, k_home);
  // Three failures are free. The nine rounds below then expect waits of 1, 2, 4 and so on up to
  // 256, which leaves expected at 512.
  std::uint64_t expected = 1;
  for (int i = 0; i < 9; ++i) {
    // Asking too early must not count as an attempt, or the next wait would more than double.
    EXPECT_EQ(throttle.begin_attempt(k_ada, k_home), expected);
    now += expected;
    fail(k_ada, k_home);
    expected *= 2;
  }
  // 512 s, then the longest wait: the window.
  EXPECT_EQ(throttle.begin_attempt(k_ada, k_home), 512u);
  now += 512;
  fail(k_ada, k_home);
  EXPECT_EQ(throttle.begin_attempt(k_ada, k_home), k_sign_in_window_seconds);

  // The same account from elsewhere, and another account from here, are not held up.
  EXPECT_EQ(throttle.begin_attempt("ADA@example.com", "198.51.100.0/24"), 0u);
  // 13 failures are on record by now, under the account's 20 and the network's 50, so just the
  // pair of both is held up.
  EXPECT_EQ(throttle.begin_attempt("bob@example.com", k_home), 0u);
}

TEST_F(SignInThrottleTest, ParallelAttemptsCountFromTheirStart) {
  // None of the three is settled. If they counted only once they had failed, a burst of parallel
  // guesses would all get through.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(throttle.begin_attempt(k_ada, k_home), 0u);
  EXPECT_GT(throttle.begin_attempt(k_ada, k_home), 0u);
}

TEST_F(SignInThrottleTest, ASuccessForgetsTheNetworksFailuresAndAWindowWithoutOneToo) {
  for (int i = 0; i < 3; ++i)
    fail(k_ada, k_home);
  ASSERT_GT(throttle.begin_attempt(k_ada, k_home), 0u);
  now += 1;
  // The wait after three failures is 1 s, so this attempt is let in and can succeed. Three more
  // failures then pass at the same instant, which needs a count that is back at zero.
  ASSERT_EQ(throttle.begin_attempt(k_ada, k_home), 0u);
  throttle.succeeded(k_ada, k_home);
  for (int i = 0; i < 3; ++i)
    fail(k_ada, k_home);

  now += k_sign_in_window_seconds;
  for (int i = 0; i < 3; ++i)
    fail(k_ada, k_home);
}

// Three failures from each of many networks: the account's ceiling holds them all.
TEST_F(SignInThrottleTest, TheAccountsCeilingStopsManyNetworksTogether) {
  // i / 3 gives a network at most three failures, so no single one has to wait and the 20 add up
  // on the account alone.
  for (int i = 0; i < 20; ++i)
    fail(k_ada, "198.51." + std::to_string(i / 3) + ".0/24");
  const std::uint64_t wait = throttle.begin_attempt(k_ada, "192.0.2.0/24");
  EXPECT_GT(wait, 0u);
  EXPECT_LE(wait, k_sign_in_window_seconds);
  EXPECT_EQ(throttle.begin_attempt("bob@example.com", "192.0.2.0/24"), 0u);
}

TEST_F(SignInThrottleTest, OneNetworkTryingManyAccountsIsStopped) {
  // One failure for each account keeps clear of the other two limits. k_ada has not failed at all,
  // so its refusal below comes from the network.
  for (int i = 0; i < 50; ++i)
    fail("user" + std::to_string(i) + "@example.com", k_home);
  EXPECT_GT(throttle.begin_attempt(k_ada, k_home), 0u);
  EXPECT_EQ(throttle.begin_attempt(k_ada, "198.51.100.0/24"), 0u);
}

// Sign-ins refused as busy never had their password checked.
TEST_F(SignInThrottleTest, AbandonedAttemptsCountForNothing) {
  // 100 is above all three limits: if abandoned attempts left a count behind, one of these would
  // be refused.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(throttle.begin_attempt(k_ada, k_home), 0u) << "attempt " << i;
    throttle.abandoned(k_ada, k_home);
  }
  for (int i = 0; i < 3; ++i)
    fail(k_ada, k_home);
  EXPECT_EQ(throttle.begin_attempt(k_ada, k_home), 1u);
}

TEST_F(SignInThrottleTest, HugeAndManyEMailsKeepTheTablesBounded) {
  // Cut to the longest an address can be, these are one account.
  const std::string huge(60 * 1024, 'a');
  fail(huge + "1", k_home);
  // Upper case and a different length: both the cut and the case folding are needed for the three
  // failures to meet on one account.
  fail(std::string(60 * 1024, 'A'), k_home);
  fail(huge + "X", k_home);
  EXPECT_GT(throttle.begin_attempt(huge, k_home), 0u);

  // Limits this high keep the throttle from refusing, so the loop tests nothing but the size of
  // its tables.
  SignInThrottle roomy(1'000'000, 1'000'000, [this] { return now; });
  for (int i = 0; i < 60'000; ++i) {
    const std::string network = "10." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    ASSERT_EQ(roomy.begin_attempt("user" + std::to_string(i) + "@example.com", network), 0u);
    roomy.failed("user" + std::to_string(i) + "@example.com", network);
  }
  // 60,000 new accounts, networks and pairs would make 180,000 entries if none were dropped. The
  // bound is 49,152.
  EXPECT_LE(roomy.entries(), 3u * 16384u);
}

}  // namespace
}  // namespace quorlet::server
