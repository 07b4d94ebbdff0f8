// Signing in against the real backend stand-in over loopback HTTP.

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "auth/callback_server.h"
#include "auth/sign_in.h"
#include "net/native_http_client.h"
#include "platform/fake/fake_url_opener.h"
#include "support/backend_server.h"
#include "support/browser.h"
#include "support/profile.h"

namespace quorlet::auth {
namespace {

using namespace std::chrono_literals;
using quorlet::testing::BackendServer;
using quorlet::testing::BrowserVisit;
using quorlet::testing::Profile;

// Fixture that shares one BackendServer across the suite, while the HTTP factory, the Backend and
// the Profile are built anew for each test.
class SignInAgainstServer : public ::testing::Test {
 protected:
  // Runs before the first fixture is constructed, which the `backend` initializer relies on: it
  // dereferences server_ to get the URL and key, earlier than SetUp checks running().
  static void SetUpTestSuite() { server_ = new BackendServer(); }
  static void TearDownTestSuite() { delete server_; }
  void SetUp() override { ASSERT_TRUE(server_->running()) << "the backend did not start"; }

  static inline BackendServer* server_ = nullptr;
  net::NativeHttpClientFactory http;
  // Must stay declared after `http`, since members are initialized in declaration order and this
  // one is given the factory.
  supabase::Backend backend{{server_->base_url(), server_->anon_key()}, http};
  Profile profile;
};

TEST_F(SignInAgainstServer, PasswordSignInStoresTheSession) {
  auto signed_in = sign_in_with_password(backend, profile.tokens, testing::k_email,
                                         testing::k_password);
  ASSERT_TRUE(signed_in.ok()) << signed_in.error().text;
  EXPECT_TRUE(profile.tokens.load_secret("access_token").has_value());
  EXPECT_TRUE(profile.tokens.load_secret("refresh_token").has_value());
  EXPECT_EQ(profile.tokens.load_secret("email"), testing::k_email);
}

// The answer's JSON body follows the status in the error text, so the prefix is checked up to the
// opening brace and the error code is searched for separately. No access token may be stored.
TEST_F(SignInAgainstServer, AWrongPasswordShowsTheServicesAnswer) {
  auto signed_in =
      sign_in_with_password(backend, profile.tokens, testing::k_email, "not the password");
  ASSERT_FALSE(signed_in.ok());
  EXPECT_TRUE(signed_in.error().text.starts_with("server error: sign-in HTTP 400: {"))
      << signed_in.error().text;
  EXPECT_NE(signed_in.error().text.find("invalid_grant"), std::string::npos)
      << signed_in.error().text;
  EXPECT_EQ(profile.tokens.load_secret("access_token"), std::nullopt);
}

TEST_F(SignInAgainstServer, AWrongAnonymousKeyIsRefused) {
  supabase::Backend stranger{{server_->base_url(), "not-the-key"}, http};
  auto signed_in = sign_in_with_password(stranger, profile.tokens, testing::k_email,
                                         testing::k_password);
  ASSERT_FALSE(signed_in.ok());
  EXPECT_TRUE(signed_in.error().text.starts_with("server error: sign-in HTTP 401: "))
      << signed_in.error().text;
}

TEST_F(SignInAgainstServer, BrowserSignInWithTheBackendsOwnPage) {
  platform::FakeUrlOpener browser;
  std::future<BrowserVisit> visit;
  // The visit runs on its own thread so that this callback can return while the sign-in waits for
  // the redirect. The URL is captured by value because the reference may not outlive the callback.
  browser.on_open = [&](const std::string& url) {
    visit = std::async(std::launch::async, [url] {
      return testing::sign_in_in_browser(url, testing::k_email, testing::k_password);
    });
  };
  auto signed_in = sign_in_with_browser(backend, profile.tokens, browser, "google", 60s);
  ASSERT_TRUE(signed_in.ok()) << signed_in.error().text;
  // Calling get() on a future that was never assigned is undefined, so this first proves that the
  // opener ran the callback.
  ASSERT_TRUE(visit.valid());
  const BrowserVisit seen = visit.get();
  EXPECT_EQ(seen.form_status, 200);
  EXPECT_EQ(seen.sign_in_status, 302);
  EXPECT_TRUE(seen.redirected_to.starts_with("http://127.0.0.1:")) << seen.redirected_to;
  EXPECT_EQ(seen.landing_page, k_callback_page);
  EXPECT_TRUE(profile.tokens.load_secret("access_token").has_value());
  EXPECT_EQ(profile.tokens.load_secret("email"), testing::k_email);
}

// A rejected form gives the browser a 401 and no redirect, so nothing reaches the loopback server
// and the sign-in ends only through its timeout. That is why the limit is 2 seconds here, against
// 60 in the successful flow.
TEST_F(SignInAgainstServer, BrowserSignInWithAWrongPasswordTimesOut) {
  platform::FakeUrlOpener browser;
  std::future<BrowserVisit> visit;
  browser.on_open = [&](const std::string& url) {
    visit = std::async(std::launch::async, [url] {
      return testing::sign_in_in_browser(url, testing::k_email, "wrong");
    });
  };
  auto signed_in = sign_in_with_browser(backend, profile.tokens, browser, "apple", 2s);
  ASSERT_FALSE(signed_in.ok());
  EXPECT_EQ(signed_in.error().text, "OAuth callback timed out");
  EXPECT_EQ(visit.get().sign_in_status, 401);
  EXPECT_EQ(profile.tokens.load_secret("access_token"), std::nullopt);
}

}  // namespace
}  // namespace quorlet::auth
