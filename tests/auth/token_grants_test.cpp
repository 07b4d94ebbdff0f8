/*
 * Covers the parsing of token answers and the three grants that request them: password, refresh
 * and PKCE. The parser is tested alone on a table of bodies. The grants run against scripted HTTP
 * replies, first to pin the exact URL, headers and body of each request, then to pin how each
 * grant words the same failure. Bodies are compared as text, so the order of the JSON members
 * counts too.
 */
#include "auth/token_grants.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/fake_http.h"

namespace quorlet::auth {
namespace {

using quorlet::testing::FakeHttp;

// One body and its outcome. `expected` serves both outcomes, so a body that parses when it should
// fail, or the reverse, shows up as a text mismatch.
struct ParseCase {
  std::string name;
  std::string body;
  // The access token, or the error's text.
  std::string expected;
  std::optional<std::string> refresh_token;
  std::optional<std::string> email;
};

class ParseTokenResponse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTokenResponse, ReadsTheMembersUsed) {
  const auto& c = GetParam();
  auto tokens = parse_token_response(c.body);
  // The refresh token and email of a case are not looked at when parsing fails.
  if (!tokens) {
    EXPECT_EQ(tokens.error().text, c.expected);
    return;
  }
  EXPECT_EQ(tokens->access_token, c.expected);
  EXPECT_EQ(tokens->refresh_token, c.refresh_token);
  EXPECT_EQ(tokens->user_email(), c.email);
}

// The access token is required and must be a string. A null refresh token counts as absent, but
// one of another type is an error. The user is read leniently: a number as email, or a user that
// is not an object, only means that there is no email. The case names become test names, so they
// must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ParseTokenResponse,
    ::testing::Values(
        ParseCase{"complete",
                  R"({"access_token":"a","token_type":"bearer","expires_in":3600,)"
                  R"("refresh_token":"r","user":{"id":"1","email":"ada@example.com"}})",
                  "a", "r", "ada@example.com"},
        ParseCase{"access_only", R"({"access_token":"a"})", "a", std::nullopt, std::nullopt},
        ParseCase{"null_refresh", R"({"access_token":"a","refresh_token":null})", "a", std::nullopt,
                  std::nullopt},
        ParseCase{"email_not_text", R"({"access_token":"a","user":{"email":7}})", "a", std::nullopt,
                  std::nullopt},
        ParseCase{"user_not_object", R"({"access_token":"a","user":"ada"})", "a", std::nullopt,
                  std::nullopt},
        ParseCase{"no_access_token", R"({"refresh_token":"r"})", "missing member `access_token`",
                  std::nullopt, std::nullopt},
        ParseCase{"access_token_not_text", R"({"access_token":1})",
                  "member `access_token` is not a string", std::nullopt, std::nullopt},
        ParseCase{"refresh_token_not_text", R"({"access_token":"a","refresh_token":1})",
                  "member `refresh_token` is not a string", std::nullopt, std::nullopt},
        ParseCase{"array", "[]", "expected a JSON object, found array", std::nullopt, std::nullopt},
        ParseCase{"not_json", "<html>",
                  "parse error at line 1, column 1: syntax error while parsing value - invalid "
                  "literal",
                  std::nullopt, std::nullopt}),
    [](const auto& info) { return info.param.name; });

class Grants : public ::testing::Test {
 protected:
  FakeHttp http;
  supabase::Backend backend{{"http://backend.test", "anon"}, http};
};

// The quote in the password must arrive escaped in the JSON body. With no user session yet, the
// anonymous key fills both the `apikey` header and the bearer token.
TEST_F(Grants, PasswordGrantUsesTheAnonymousKeyAndSendsEmailThenPassword) {
  http.answer(200, R"({"access_token":"a"})");
  auto tokens = password_grant(backend, "ada@example.com", "pa\"ss");
  ASSERT_TRUE(tokens.ok()) << tokens.error().text();
  const auto& request = http.requests().at(0);
  EXPECT_EQ(request.url, "http://backend.test/auth/v1/token?grant_type=password");
  EXPECT_EQ(http.header_names(0),
            (std::vector<std::string>{"apikey", "Authorization", "Content-Type"}));
  EXPECT_EQ(http.header(0, "apikey"), "anon");
  EXPECT_EQ(http.header(0, "Authorization"), "Bearer anon");
  EXPECT_EQ(http.header(0, "Content-Type"), "application/json");
  EXPECT_EQ(request.body, R"({"email":"ada@example.com","password":"pa\"ss"})");
  EXPECT_EQ(request.timeout, std::chrono::seconds(60));
}

// Two answers are scripted because two requests follow, and the requests are then checked by index
// in the order of the calls. The code `c%2B` goes into the body undecoded.
TEST_F(Grants, RefreshAndPkceBodies) {
  http.answer(200, R"({"access_token":"a"})");
  http.answer(200, R"({"access_token":"a"})");
  ASSERT_TRUE(refresh_grant(backend, "r1").ok());
  ASSERT_TRUE(pkce_grant(backend, "c%2B", "v", "http://127.0.0.1:5/").ok());
  EXPECT_EQ(http.requests().at(0).url,
            "http://backend.test/auth/v1/token?grant_type=refresh_token");
  EXPECT_EQ(http.requests().at(0).body, R"({"refresh_token":"r1"})");
  EXPECT_EQ(http.requests().at(1).url, "http://backend.test/auth/v1/token?grant_type=pkce");
  EXPECT_EQ(http.requests().at(1).body,
            R"({"auth_code":"c%2B","code_verifier":"v","redirect_uri":"http://127.0.0.1:5/"})");
  EXPECT_EQ(http.header_names(1),
            (std::vector<std::string>{"apikey", "Authorization", "Content-Type"}));
}

// One reply and the error text that each of the three grants must make of it.
struct FailureCase {
  std::string name;
  std::optional<int> status;  // none: the transport fails with "Connection refused"
  std::string body;
  std::string password_text;
  std::string refresh_text;
  std::string pkce_text;
};

// Adds the parameter through WithParamInterface because Grants already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class GrantFailure : public Grants, public ::testing::WithParamInterface<FailureCase> {
 protected:
  // Scripts a single reply, so it is called again before each grant.
  void script() {
    if (GetParam().status) {
      http.answer(*GetParam().status, GetParam().body);
    } else {
      http.fail_transport("Connection refused");
    }
  }
};

// Password and refresh errors are read through a text() call, while the PKCE error has a `text`
// member.
TEST_P(GrantFailure, IsWordedByGrant) {
  script();
  auto password = password_grant(backend, "e", "p");
  ASSERT_FALSE(password.ok());
  EXPECT_EQ(password.error().text(), GetParam().password_text);
  script();
  auto refresh = refresh_grant(backend, "r");
  ASSERT_FALSE(refresh.ok());
  EXPECT_EQ(refresh.error().text(), GetParam().refresh_text);
  script();
  auto pkce = pkce_grant(backend, "c", "v", "u");
  ASSERT_FALSE(pkce.ok());
  EXPECT_EQ(pkce.error().text, GetParam().pkce_text);
}

// Status failures quote the body after the status, and 401 gets no wording of its own. Password
// and refresh texts start with `server error:`, the PKCE text does not. When a 200 answer cannot
// be parsed, only the PKCE text appends the body, here `{}`. A transport failure is passed through
// unchanged by all three.
INSTANTIATE_TEST_SUITE_P(
    Answers, GrantFailure,
    ::testing::Values(FailureCase{"refused", 400, R"({"error":"invalid_grant"})",
                                  R"(server error: sign-in HTTP 400: {"error":"invalid_grant"})",
                                  R"(server error: refresh HTTP 400: {"error":"invalid_grant"})",
                                  R"(token exchange 400: {"error":"invalid_grant"})"},
                      FailureCase{"unauthorized_is_a_status_like_any_other", 401, "no",
                                  "server error: sign-in HTTP 401: no",
                                  "server error: refresh HTTP 401: no", "token exchange 401: no"},
                      FailureCase{"no_access_token", 200, "{}",
                                  "parse sign-in: missing member `access_token`",
                                  "parse refresh: missing member `access_token`",
                                  "parse token: missing member `access_token`: {}"},
                      FailureCase{"transport", std::nullopt, "", "Connection refused",
                                  "Connection refused", "Connection refused"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorlet::auth
