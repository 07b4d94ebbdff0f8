#include <gtest/gtest.h>

#include "server/authorize_page.h"
#include "server/loopback_redirect.h"
#include "server/pkce.h"

namespace quorlet::server {
namespace {

struct VerifierCase {
  const char* name;
  std::string verifier;
  bool matches;
};

class VerifierAgainstChallenge : public ::testing::TestWithParam<VerifierCase> {};

TEST_P(VerifierAgainstChallenge, MatchesOnlyItsOwnChallenge) {
  EXPECT_EQ(verifier_matches(GetParam().verifier, "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"),
            GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerifierAgainstChallenge,
    ::testing::Values(
        VerifierCase{"own", "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", true},
        VerifierCase{"one_char_off", "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXl", false},
        // The challenge itself is not its own verifier ("plain" method is not accepted).
        VerifierCase{"challenge_as_verifier", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM", false},
        VerifierCase{"empty", "", false}),
    [](const auto& info) { return info.param.name; });

TEST(Pkce, VerifierShape) {
  EXPECT_TRUE(is_valid_verifier(std::string(43, 'a')));
  EXPECT_TRUE(is_valid_verifier(std::string(128, '~')));
  EXPECT_TRUE(is_valid_verifier("abc.DEF_ghi-JKL~0123456789abcdefghijklmnopqrs"));
  EXPECT_FALSE(is_valid_verifier(std::string(42, 'a')));
  EXPECT_FALSE(is_valid_verifier(std::string(129, 'a')));
  EXPECT_FALSE(is_valid_verifier(std::string(42, 'a') + "+"));
}

struct RedirectCase {
  const char* url;
  bool accepted;
};

class RedirectTarget : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectTarget, OnlyLoopbackHttpWithAPortIsAccepted) {
  EXPECT_EQ(is_loopback_redirect(GetParam().url), GetParam().accepted) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectTarget,
    ::testing::Values(
        RedirectCase{"http://127.0.0.1:51234/", true},
        RedirectCase{"http://localhost:8080/callback?state=x", true},
        RedirectCase{"http://127.0.0.1:1", true}, RedirectCase{"http://localhost:65535?x=1", true},
        RedirectCase{"http://127.0.0.1/", false}, RedirectCase{"http://127.0.0.1:/", false},
        RedirectCase{"http://127.0.0.1:0/", false}, RedirectCase{"http://127.0.0.1:65536/", false},
        RedirectCase{"http://127.0.0.1:080/", false},
        RedirectCase{"https://127.0.0.1:51234/", false},
        RedirectCase{"http://127.0.0.2:51234/", false},
        RedirectCase{"http://example.com:51234/", false},
        RedirectCase{"http://localhost.example.com:80/", false},
        // User information makes the real host the part after "@".
        RedirectCase{"http://127.0.0.1:80@example.com/", false},
        RedirectCase{"http://localhost:80\\@example.com/", false},
        RedirectCase{"http://127.0.0.1:51234/#fragment", false},
        RedirectCase{"http://127.0.0.1:51234/\r\nSet-Cookie: x", false},
        RedirectCase{"http://127.0.0.1:51234/ a", false},
        RedirectCase{"javascript:alert(1)", false}, RedirectCase{"", false}));

TEST(RedirectTarget, CodeBecomesTheLastQueryParameter) {
  EXPECT_EQ(redirect_with_code("http://127.0.0.1:5/", "abc"), "http://127.0.0.1:5/?code=abc");
  EXPECT_EQ(redirect_with_code("http://127.0.0.1:5/cb?state=x", "abc"),
            "http://127.0.0.1:5/cb?state=x&code=abc");
  EXPECT_EQ(redirect_with_code("http://127.0.0.1:5/?", "abc"), "http://127.0.0.1:5/?code=abc");
}

AuthorizeRequest valid_request() {
  return {"google", "http://127.0.0.1:51234/", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
          "S256", "pkce"};
}

struct ProblemCase {
  const char* name;
  void (*change)(AuthorizeRequest&);
  const char* problem_part;  // nullptr: no problem
};

class AuthorizeRequestCheck : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(AuthorizeRequestCheck, NamesWhatIsWrong) {
  AuthorizeRequest request = valid_request();
  GetParam().change(request);
  const auto problem = authorize_request_problem(request);
  if (!GetParam().problem_part) {
    EXPECT_FALSE(problem.has_value()) << *problem;
  } else {
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find(GetParam().problem_part), std::string::npos) << *problem;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AuthorizeRequestCheck,
    ::testing::Values(
        ProblemCase{"valid", [](AuthorizeRequest&) {}, nullptr},
        ProblemCase{"any_provider", [](AuthorizeRequest& r) { r.provider = "apple"; }, nullptr},
        ProblemCase{"flow_type_absent", [](AuthorizeRequest& r) { r.flow_type = ""; }, nullptr},
        ProblemCase{"remote_redirect",
                    [](AuthorizeRequest& r) { r.redirect_to = "https://example.com/"; },
                    "redirect_to"},
        ProblemCase{"plain_method", [](AuthorizeRequest& r) { r.code_challenge_method = "plain"; },
                    "S256"},
        ProblemCase{"no_challenge", [](AuthorizeRequest& r) { r.code_challenge = ""; },
                    "code_challenge"},
        ProblemCase{"short_challenge", [](AuthorizeRequest& r) { r.code_challenge = "abc"; },
                    "code_challenge"},
        ProblemCase{"implicit_flow", [](AuthorizeRequest& r) { r.flow_type = "implicit"; },
                    "flow_type"}),
    [](const auto& info) { return info.param.name; });

TEST(SignInPage, EchoedValuesCannotBreakOutOfTheMarkup) {
  AuthorizeRequest request = valid_request();
  request.provider = "<script>alert(1)</script>";
  const std::string page = sign_in_page(request, "\"><img src=x>", "<b>bad</b>");
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;"), std::string::npos);
  EXPECT_NE(page.find("&quot;&gt;&lt;img src=x&gt;"), std::string::npos);
}

}  // namespace
}  // namespace quorlet::server
