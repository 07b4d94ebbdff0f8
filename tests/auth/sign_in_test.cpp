/*
 * Checks both sign-in flows with scripted HTTP answers and a fake browser, looking at the stored
 * secrets, the requests sent and the error texts. In the browser flow the fake opener receives the
 * authorize URL, and a background thread plays the browser by calling the real loopback server at
 * the port found in that URL. A test therefore sets up the browser's visits and the token answer
 * before it starts the sign-in. It then waits for the visits, so that their expectations have run
 * before the test ends.
 */
#include "auth/sign_in.h"

#include <httplib.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>
#include <regex>
#include <string>

#include "auth/callback_server.h"
#include "auth/pkce.h"
#include "core/crypto.h"
#include "platform/fake/fake_url_opener.h"
#include "support/fake_http.h"
#include "support/log_capture.h"
#include "support/log_lines.h"
#include "support/profile.h"

namespace quorlet::auth {
namespace {

using namespace std::chrono_literals;
using quorlet::testing::FakeHttp;
using quorlet::testing::has_log_line;
using quorlet::testing::LogCapture;
using quorlet::testing::Profile;

// `backend` is given `http`, so it has to be declared after it.
class SignIn : public ::testing::Test {
 protected:
  Profile profile;
  FakeHttp http;
  supabase::Backend backend{{"http://backend.test/", "anon"}, http};
  platform::FakeUrlOpener browser;
  // Requests the "browser" made to the loopback server, answered in the background.
  std::vector<std::future<void>> visits;

  // The browser follows the provider's redirect back to the loopback server with `targets`.
  void browser_returns_with(std::vector<std::string> targets) {
    // Runs when the sign-in opens the URL, after browser_returns_with has returned, so `targets`
    // is captured by value.
    browser.on_open = [this, targets](const std::string& url) {
      const std::regex port("redirect_to=http%3A%2F%2F127\\.0\\.0\\.1%3A([0-9]+)%2F");
      std::smatch match;
      ASSERT_TRUE(std::regex_search(url, match, port)) << url;
      const int loopback = std::stoi(match[1]);
      visits.push_back(std::async(std::launch::async, [loopback, targets] {
        httplib::Client client("127.0.0.1", loopback);
        // One client requests the targets in order, and each must be answered with the callback
        // page, including one that carries no code.
        for (const auto& target : targets) {
          auto page = client.Get(target);
          ASSERT_TRUE(page);
          EXPECT_EQ(page->body, k_callback_page);
        }
      }));
    };
  }
};

// The answer's user has no email, so the stored one can only be the address passed in. The backend
// is stored without the trailing slash of its configured URL.
TEST_F(SignIn, PasswordStoresTheSessionWithTheTypedEmail) {
  http.answer(200, R"({"access_token":"a","refresh_token":"r","user":{"id":"1"}})");
  ASSERT_TRUE(sign_in_with_password(backend, profile.tokens, "ada@example.com", "pw").ok());
  EXPECT_EQ(profile.tokens.load_secret("access_token"), "a");
  EXPECT_EQ(profile.tokens.load_secret("refresh_token"), "r");
  EXPECT_EQ(profile.tokens.load_secret("email"), "ada@example.com");
  EXPECT_EQ(profile.tokens.load_secret("session_backend"), "http://backend.test");
}

TEST_F(SignIn, AWrongPasswordIsReportedAsTheServiceWordsIt) {
  const std::string document =
      R"({"error":"invalid_grant","error_description":"Invalid login credentials"})";
  http.answer(400, document);
  auto result = sign_in_with_password(backend, profile.tokens, "ada@example.com", "wrong");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text, "server error: sign-in HTTP 400: " + document);
  EXPECT_EQ(profile.tokens.load_secret("access_token"), std::nullopt);
}

// The favicon request carries no code and must not end the wait; the second request does. Its code
// is passed on exactly as it stood in the query, so `c%2B1` is not decoded to `c+1`.
TEST_F(SignIn, BrowserFlowExchangesTheCodeFromTheRedirect) {
  browser_returns_with({"/favicon.ico", "/?state=s&code=c%2B1"});
  http.answer(200, R"({"access_token":"a","refresh_token":"r","user":{"email":"ada@x"}})");
  auto result = sign_in_with_browser(backend, profile.tokens, browser, "google", 30s);
  ASSERT_TRUE(result.ok()) << result.error().text;
  for (auto& visit : visits)
    visit.get();

  ASSERT_EQ(browser.opened.size(), 1u);
  const std::string& url = browser.opened[0];
  // The first group captures the loopback port and the second the challenge. A SHA-256 digest is
  // 32 bytes, which is 43 characters in unpadded base64url.
  const std::regex shape(
      "^http://backend\\.test/auth/v1/authorize\\?provider=google&redirect_to=http%3A%2F%2F127\\."
      "0\\.0\\.1%3A([0-9]+)%2F&code_challenge=([A-Za-z0-9_-]{43})&code_challenge_method=S256&"
      "flow_type=pkce$");
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(url, parts, shape)) << url;

  ASSERT_EQ(http.requests().size(), 1u);
  const auto body = nlohmann::json::parse(http.requests()[0].body);
  EXPECT_EQ(http.requests()[0].url, "http://backend.test/auth/v1/token?grant_type=pkce");
  EXPECT_EQ(body["auth_code"], "c%2B1");
  // The exchange has to repeat the redirect address of the authorize URL, port included.
  EXPECT_EQ(body["redirect_uri"], "http://127.0.0.1:" + parts[1].str() + "/");
  // Hashing the verifier sent now must give the challenge sent earlier, which shows that both come
  // from the same pair.
  EXPECT_EQ(crypto::pkce_challenge(body["code_verifier"].get<std::string>()), parts[2].str());
  EXPECT_EQ(profile.tokens.load_secret("email"), "ada@x");
}

// No address is typed into the application in this flow, so without a user in the answer there is
// nothing to store.
TEST_F(SignIn, BrowserFlowStoresNoEmailWhenTheAnswerNamesNone) {
  browser_returns_with({"/?code=x"});
  http.answer(200, R"({"access_token":"a"})");
  ASSERT_TRUE(sign_in_with_browser(backend, profile.tokens, browser, "apple", 30s).ok());
  for (auto& visit : visits)
    visit.get();
  EXPECT_EQ(profile.tokens.load_secret("access_token"), "a");
  EXPECT_EQ(profile.tokens.load_secret("email"), std::nullopt);
}

// A failed opener does not end the sign-in early: it still waits for a callback, hence the short
// limit, and reports the timeout. Without a code no token request is made.
TEST_F(SignIn, ABrowserThatCannotBeOpenedIsOnlyLogged) {
  LogCapture log("warn");
  browser.failure = "xdg-open: No such file or directory";
  auto result = sign_in_with_browser(backend, profile.tokens, browser, "google", 100ms);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text, "OAuth callback timed out");
  EXPECT_TRUE(
      has_log_line(log.text(), log::k_auth, "open url failed: xdg-open: No such file or directory"))
      << log.text();
  EXPECT_TRUE(http.requests().empty());
}

// The visit still expects the normal callback page, although the exchange behind it is refused.
TEST_F(SignIn, ARefusedExchangeFailsTheSignIn) {
  browser_returns_with({"/?code=used"});
  http.answer(400, R"({"error":"invalid_grant"})");
  auto result = sign_in_with_browser(backend, profile.tokens, browser, "google", 30s);
  for (auto& visit : visits)
    visit.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text, R"(token exchange 400: {"error":"invalid_grant"})");
  EXPECT_EQ(profile.tokens.load_secret("access_token"), std::nullopt);
}

}  // namespace
}  // namespace quorlet::auth
