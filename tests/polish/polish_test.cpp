/*
 * Runs polish_transcript from provider choice to delivered text, with a fake HTTP layer and a test
 * profile in place of the network and the user's account. A test queues the answers first, then
 * calls the fixture's polish helper, and last looks at the text, the requests sent and the log.
 * The common thread is that a failed polish still delivers the normalised transcript. Some
 * failures leave a warning and others are silent, so the log is checked along with the text.
 */
#include "polish/polish.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "support/fake_http.h"
#include "support/log_capture.h"
#include "support/log_lines.h"
#include "support/profile.h"

namespace quorlet::polish {
namespace {

using nlohmann::json;
using quorlet::testing::FakeHttp;
using quorlet::testing::has_log_line;
using quorlet::testing::LogCapture;
using quorlet::testing::Profile;

// Starts the warning for a failed request or a bad configuration. An answer in the wrong language
// is logged with a text of its own, without this prefix.
constexpr const char* k_fallback = "polish failed, falling back to filler-cleaned text: ";

// The number of braces matters: nlohmann reads a list of pairs that start with a string as an
// object and other lists as arrays. The extra level after "choices" makes an array of one object,
// {"choices":[{"message":{"content":"..."}}]}.
std::string completion(const std::string& content) {
  return json{{"choices", {{{"message", {{"content", content}}}}}}}.dump();
}

class PolishTranscript : public ::testing::Test {
 protected:
  Profile profile;
  FakeHttp http;
  // Members are built in the order they are declared: backend needs http, and services needs both
  // backend and the profile's tokens.
  supabase::Backend backend{{"http://backend.test", "anon"}, http};
  PolishServices services{backend, profile.tokens};
  LogCapture log{"warn"};

  std::string polish(std::string_view text, std::string_view provider, ProviderConfig config = {},
                     PolishLevel level = PolishLevel::Medium) {
    // from_text also takes an id that no provider has. The choice then travels on to
    // polish_transcript, which is where "Groq" gets reported as unknown.
    const auto chosen = stores::Choice<stores::PolishProvider>::from_text(provider);
    return polish_transcript(services, {text, {}, PolishStyle::Formal, level, chosen, config});
  }
  // Expected texts come from the normaliser itself, so these tests do not depend on how it
  // rewrites a number or a filler word.
  std::string normalised(std::string_view text) { return cleanup::normalize_transcript(text, {}); }
};

// A custom provider with an empty configuration would be logged as having no endpoint. The empty
// log therefore shows that at this level the provider is not even looked at.
TEST_F(PolishTranscript, LevelNoneOnlyNormalises) {
  EXPECT_EQ(polish("um it costs twenty five dollars", "custom", {}, PolishLevel::None),
            normalised("um it costs twenty five dollars"));
  EXPECT_TRUE(http.requests().empty());
  EXPECT_EQ(log.text(), "");
}

TEST_F(PolishTranscript, ProvidersFallBackToTheirDefaults) {
  http.answer(200, completion("It costs $25, doesn't it?"));
  // The configuration holds key, endpoint and model in that order. The last two are empty, so the
  // URL and model checked below are the defaults for groq.
  EXPECT_EQ(polish("it costs twenty five dollars", "groq", {"gsk", "", ""}),
            "It costs $25, doesn't it?");
  ASSERT_EQ(http.requests().size(), 1u);
  const auto& request = http.requests()[0];
  EXPECT_EQ(request.url, "https://api.groq.com/openai/v1/chat/completions");
  EXPECT_EQ(request.timeout, k_provider_timeout);
  EXPECT_EQ(http.header(0, "Authorization"), "Bearer gsk");
  const auto body = json::parse(request.body);
  EXPECT_EQ(body["model"], "llama-3.3-70b-versatile");
  EXPECT_EQ(body["messages"][0]["content"],
            build_polish_prompt(PolishStyle::Formal, PolishLevel::Medium));
  // The provider gets the normalised text between the markers, not the dictation as it was spoken.
  EXPECT_EQ(body["messages"][1]["content"],
            "[START]\n" + normalised("it costs twenty five dollars") + "\n[END]");
}

TEST_F(PolishTranscript, ConfiguredEndpointAndModelWin) {
  http.answer(200, completion("Fine."));
  polish("fine", "openai", {"", "https://proxy.test/v1/", "gpt-x"});
  ASSERT_EQ(http.requests().size(), 1u);
  EXPECT_EQ(http.requests()[0].url, "https://proxy.test/v1/chat/completions");
  EXPECT_EQ(json::parse(http.requests()[0].body)["model"], "gpt-x");
  // The key in the configuration is empty, so the header is missing altogether.
  EXPECT_EQ(http.header(0, "Authorization"), std::nullopt);
}

struct FallbackCase {
  std::string name;
  std::string provider;
  ProviderConfig config;
  std::optional<std::string> answer;  // the provider's body (status 200), none: no request
  std::string logged;                 // after the fallback prefix; empty: nothing logged
};

class PolishFallback : public PolishTranscript,
                       public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(PolishFallback, DeliversTheNormalisedText) {
  // An answer is queued only where a request is expected; the request count below checks the same
  // condition from the other side.
  if (GetParam().answer) http.answer(200, *GetParam().answer);
  EXPECT_EQ(polish("meet at five", GetParam().provider, GetParam().config),
            normalised("meet at five"));
  EXPECT_EQ(http.requests().size(), GetParam().answer ? 1u : 0u);
  if (GetParam().logged.empty()) {
    EXPECT_EQ(log.text(), "");
  } else {
    EXPECT_TRUE(has_log_line(log.text(), log::k_polish, k_fallback + GetParam().logged))
        << log.text();
  }
}

// The endpoint "///" shrinks to an empty URL and is reported like one that was never set. The two
// silent cases are answers that arrived intact: empty choices give an empty text and a chat reply
// is rejected in cleaning, so the input is delivered without an error to log.
INSTANTIATE_TEST_SUITE_P(
    Problems, PolishFallback,
    ::testing::Values(
        FallbackCase{
            "ids_are_case_sensitive", "Groq", {}, std::nullopt, "unknown polish provider: Groq"},
        FallbackCase{"custom_without_endpoint",
                     "custom",
                     {"k", "", "m"},
                     std::nullopt,
                     "Polish endpoint is empty. Configure it in Models → Polish provider."},
        FallbackCase{"custom_without_model",
                     "custom",
                     {"k", "https://x.test", ""},
                     std::nullopt,
                     "Polish model is empty. Configure it in Models → Polish provider."},
        FallbackCase{"slashes_only_endpoint",
                     "custom",
                     {"k", "///", "m"},
                     std::nullopt,
                     "Polish endpoint is empty. Configure it in Models → Polish provider."},
        FallbackCase{"cloud_signed_out", "cloud", {}, std::nullopt, "Sign in to use Cloud polish."},
        FallbackCase{"null_content",
                     "cerebras",
                     {},
                     R"({"choices":[{"message":{"content":null}}]})",
                     "parse: `choices[0].message.content` is null, expected a string"},
        FallbackCase{"empty_choices_fall_back_silently", "openrouter", {}, R"({"choices":[]})", ""},
        FallbackCase{"chat_reply_falls_back_silently",
                     "openrouter",
                     {},
                     completion("How can I help you today?"),
                     ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(PolishTranscript, AnswerInAnotherLanguageIsRefused) {
  http.answer(200, completion("Meet at five."));
  EXPECT_EQ(polish("五点见面", "groq"), normalised("五点见面"));
  EXPECT_TRUE(has_log_line(log.text(), log::k_polish,
                           "polish changed language (zh → en) — keeping raw text"))
      << log.text();
}

// Every field of the configuration is filled in, to show that key, endpoint and model have no
// effect on cloud polish. The request carries the stored token, names openrouter as provider and
// leaves the model out.
TEST_F(PolishTranscript, CloudAsksTheBackendChatWithTheStoredToken) {
  profile.sign_in("a1", "r1", "ada@x");
  http.answer(200, R"({"text":"Meet at 5."})");
  EXPECT_EQ(polish("meet at five", "cloud", {"ignored", "https://ignored.test", "ignored"}),
            "Meet at 5.");
  ASSERT_EQ(http.requests().size(), 1u);
  EXPECT_EQ(http.requests()[0].url, "http://backend.test/functions/v1/chat");
  EXPECT_EQ(http.header(0, "Authorization"), "Bearer a1");
  const auto body = json::parse(http.requests()[0].body);
  EXPECT_EQ(body["provider"], "openrouter");
  EXPECT_EQ(body["system"], build_polish_prompt(PolishStyle::Formal, PolishLevel::Medium));
  EXPECT_EQ(body["prompt"], "[START]\n" + normalised("meet at five") + "\n[END]");
  EXPECT_FALSE(body.contains("model"));
}

TEST_F(PolishTranscript, CloudRefusalWithoutAWorkingRefreshIsLoggedAndEndsTheSession) {
  profile.sign_in("a1", "r1", "ada@x");
  // Answers are used in the order they are queued: the 401 goes to the chat request and the 400 to
  // the token refresh that follows it.
  http.answer(401, "");
  http.answer(400, R"({"error":"invalid_grant"})");
  EXPECT_EQ(polish("meet at five", "cloud"), normalised("meet at five"));
  // Two requests, not three: after the failed refresh the chat is not tried again.
  ASSERT_EQ(http.requests().size(), 2u);
  EXPECT_TRUE(http.requests()[1].url.ends_with("grant_type=refresh_token"));
  EXPECT_TRUE(has_log_line(log.text(), log::k_polish,
                           std::string(k_fallback) + "Session expired — sign in again."))
      << log.text();
  // The refused refresh also removes the stored access token, so the profile is signed out from
  // here on.
  EXPECT_EQ(profile.tokens.load_secret("access_token"), std::nullopt);
}

}  // namespace
}  // namespace quorlet::polish
