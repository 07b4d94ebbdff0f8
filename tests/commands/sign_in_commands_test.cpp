/*
 * Runs both sign-in commands against a fake HTTP service and a fake browser, and checks the auth
 * state they answer with. The password route needs only the prepared HTTP answer, while the
 * browser route also needs a visit to the local port that the command listens on.
 */
#include <httplib.h>

#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <string>

#include "commands/commands.h"
#include "support/command_rig.h"

namespace quorlet::commands {
namespace {

using nlohmann::json;

class SignInCommands : public ::testing::Test, public testing::CommandRig {};

TEST_F(SignInCommands, PasswordSignInAnswersTheNewAuthState) {
  // The answer holds no email, so the one in the expected state comes from the argument.
  http.answer(200, R"({"access_token":"a","refresh_token":"r","user":{"id":"1"}})");
  auto state = invoke("cmd_sign_in_password", R"({"email":"ada@x","password":"pw"})");
  ASSERT_TRUE(state.ok()) << state.error().text;
  EXPECT_EQ(state->dump(), R"({"is_signed_in":true,"email":"ada@x"})");
  // Asking again shows that the state was stored and not just returned.
  EXPECT_EQ(invoke("cmd_auth_state", "{}")->dump(), R"({"is_signed_in":true,"email":"ada@x"})");
}

TEST_F(SignInCommands, PasswordSignInFailuresAreTheCommandsError) {
  http.answer(400, R"({"error":"invalid_grant"})");
  auto state = invoke("cmd_sign_in_password", R"({"email":"ada@x","password":"no"})");
  ASSERT_FALSE(state.ok());
  EXPECT_EQ(state.error().text, R"(server error: sign-in HTTP 400: {"error":"invalid_grant"})");
}

TEST_F(SignInCommands, ArgumentsAreCheckedBeforeAnythingIsSent) {
  EXPECT_FALSE(invoke("cmd_sign_in_password", R"({"email":"ada@x"})").ok());
  EXPECT_FALSE(invoke("cmd_sign_in_oauth", R"({"provider":7})").ok());
  EXPECT_TRUE(http.requests().empty());
  EXPECT_TRUE(browser.opened.empty());
}

TEST_F(SignInCommands, BrowserSignInAnswersTheNewAuthState) {
  // Declared outside the callback because the destructor of a std::async future waits for its
  // task, which would hold up the callback.
  std::future<void> visit;
  browser.on_open = [&](const std::string& url) {
    std::smatch port;
    // The return address is percent-encoded inside the URL, so the port stands between %3A (":")
    // and %2F ("/").
    ASSERT_TRUE(std::regex_search(url, port, std::regex("127\\.0\\.0\\.1%3A([0-9]+)%2F")));
    // The visit runs on its own thread because the command is still busy in this callback. The
    // port is copied as a number, since the match ends with the callback.
    visit = std::async(std::launch::async, [loopback = std::stoi(port[1])] {
      httplib::Client("127.0.0.1", loopback).Get("/?code=abc");
    });
  };
  http.answer(200, R"({"access_token":"a","user":{"email":"ada@x"}})");
  auto state = invoke("cmd_sign_in_oauth", R"({"provider":"google"})");
  visit.get();
  ASSERT_TRUE(state.ok()) << state.error().text;
  EXPECT_EQ(state->dump(), R"({"is_signed_in":true,"email":"ada@x"})");
  ASSERT_EQ(browser.opened.size(), 1u);
  EXPECT_NE(browser.opened[0].find("provider=google&"), std::string::npos);
}

}  // namespace
}  // namespace quorlet::commands
