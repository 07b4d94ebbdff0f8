/*
 * Checks the local server that catches the OAuth redirect, and the function that takes the code
 * out of a request target. In the server tests a real HTTP client plays the browser on the port
 * the server reports. wait_for_code blocks until a code or the deadline comes, and the tests check
 * that the port is closed after either, and also when the server is destroyed without having
 * waited.
 */
#include "auth/callback_server.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

namespace quorlet::auth {
namespace {

using namespace std::chrono_literals;

struct CodeCase {
  std::string target;
  // No value means there is no code parameter; an empty one means it is there without content.
  std::optional<std::string> code;
};

class AuthorizationCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(AuthorizationCode, IsTheFirstParameterNamedExactlyCode) {
  EXPECT_EQ(authorization_code(GetParam().target), GetParam().code);
}

// The value stays percent-encoded and runs to the next &, so a=b is kept whole. Only the first ?
// opens the query: in the last case a has the value 1?code=2.
INSTANTIATE_TEST_SUITE_P(
    Targets, AuthorizationCode,
    ::testing::Values(CodeCase{"/?code=abc&state=x", "abc"}, CodeCase{"/?state=x&code=abc", "abc"},
                      CodeCase{"/?code=a%2Bb", "a%2Bb"}, CodeCase{"/?code=a=b", "a=b"},
                      CodeCase{"/?code=1&code=2", "1"}, CodeCase{"/?code", ""},
                      CodeCase{"/?code=", ""}, CodeCase{"/?Code=abc", std::nullopt},
                      CodeCase{"/?xcode=abc&codes=1", std::nullopt},
                      CodeCase{"/favicon.ico", std::nullopt},
                      CodeCase{"/?error=access_denied", std::nullopt},
                      CodeCase{"/path?a=1?code=2", std::nullopt}));

TEST(CallbackPage, Is343Bytes) {
  EXPECT_EQ(k_callback_page.size(), 343u);
}

class CallbackServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto listening = CallbackServer::listen();
    ASSERT_TRUE(listening.ok()) << listening.error().text;
    server = std::move(*listening);
    ASSERT_GT(server->port(), 0);
  }

  // A new client for each call means a new connection; the result is false when nothing listens
  // any more.
  httplib::Result get(const std::string& target) {
    httplib::Client browser("127.0.0.1", server->port());
    return browser.Get(target);
  }

  std::unique_ptr<CallbackServer> server;
};

TEST_F(CallbackServerTest, ServesThePageToEveryRequestUntilACodeArrives) {
  // Waiting blocks, so it gets its own thread. A deferred task would not start before
  // waiting.get(), and the requests before that would go unanswered.
  auto waiting = std::async(std::launch::async, [&] { return server->wait_for_code(30s); });

  auto icon = get("/favicon.ico");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->status, 200);
  EXPECT_EQ(icon->body, k_callback_page);
  EXPECT_EQ(icon->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(icon->get_header_value("Connection"), "close");
  auto cancelled = get("/?error=access_denied");
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->body, k_callback_page);
  // Neither the icon nor the error redirect has ended the wait.
  EXPECT_EQ(waiting.wait_for(0ms), std::future_status::timeout);

  auto redirect = get("/?state=x&code=a%2Bb");
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->body, k_callback_page);
  auto code = waiting.get();
  ASSERT_TRUE(code.ok()) << code.error().text;
  EXPECT_EQ(*code, "a%2Bb");

  // The listener is gone with the code.
  EXPECT_FALSE(get("/?code=again"));
}

TEST_F(CallbackServerTest, GivesUpAtTheDeadline) {
  auto code = server->wait_for_code(50ms);
  ASSERT_FALSE(code.ok());
  EXPECT_EQ(code.error().text, "OAuth callback timed out");
  EXPECT_FALSE(get("/?code=late"));
}

TEST_F(CallbackServerTest, ReleasesThePortWhenDroppedUnused) {
  // Read first, because server is null after the reset.
  const int port = server->port();
  server.reset();
  httplib::Client browser("127.0.0.1", port);
  EXPECT_FALSE(browser.Get("/?code=x"));
}

}  // namespace
}  // namespace quorlet::auth
