/*
 * Covers the two steps of a translation: translation_target decides whether to translate and into
 * what, and translate_text asks the backend's chat function to do it. The decision depends on the
 * mode, the output language and a sign-in gate passed in as a callback. In the request, a 401
 * leads to a refresh and a repeat, and a failed refresh ends the session. HTTP is a scripted fake
 * that replies in the order its answers were queued.
 */
#include "coordinator/translation.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "support/fake_http.h"
#include "support/profile.h"

namespace quorlet::coordinator {
namespace {

using quorlet::testing::FakeHttp;
using quorlet::testing::Profile;

// A target of nullopt means the text is left untranslated; gate_asked says whether the sign-in
// question is put at all.
struct TargetCase {
  std::string name;
  bool translate_mode;
  std::string output_language;
  bool signed_in;
  std::optional<std::string> target;
  bool gate_asked;
};

class TranslationTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TranslationTarget, FollowsTheModeAndTheOutputLanguage) {
  const auto& c = GetParam();
  int asked = 0;
  // The gate's calls are counted because it must stay unasked when no translation is wanted, and
  // be asked just once when one is.
  const auto target = translation_target(c.translate_mode, c.output_language, [&] {
    ++asked;
    return c.signed_in;
  });
  EXPECT_EQ(target, c.target);
  EXPECT_EQ(asked, c.gate_asked ? 1 : 0);
}

// In translate mode "same" and "" fall back to English. In plain dictation the same two values
// mean no translation, and the gate stays unasked. A named language such as "ja" is used as it
// stands, but becomes nullopt when the gate answers false.
INSTANTIATE_TEST_SUITE_P(
    Decisions, TranslationTarget,
    ::testing::Values(
        TargetCase{"translate_hotkey_same_means_english", true, "same", true, "English", true},
        TargetCase{"translate_hotkey_named_language", true, "ja", true, "ja", true},
        TargetCase{"translate_hotkey_empty_means_english", true, "", true, "English", true},
        TargetCase{"translate_hotkey_signed_out", true, "ja", false, std::nullopt, true},
        TargetCase{"dictation_same_is_not_translated", false, "same", true, std::nullopt, false},
        TargetCase{"dictation_empty_is_not_translated", false, "", true, std::nullopt, false},
        TargetCase{"dictation_output_language", false, "fr", true, "fr", true},
        TargetCase{"dictation_output_language_signed_out", false, "zh-TW", false, std::nullopt,
                   true}),
    [](const auto& info) { return info.param.name; });

class TranslateText : public ::testing::Test {
 protected:
  Profile profile;
  FakeHttp http;
  supabase::Backend backend{{"http://backend.test", "anon"}, http};
};

TEST_F(TranslateText, AsksTheBackendChatWithTheInstruction) {
  profile.sign_in("a1", "r1", "ada@x");
  http.answer(200, R"({"text":" こんにちは \n"})");
  auto translated = translate_text(backend, profile.tokens, "hello", "ja");
  ASSERT_TRUE(translated.ok()) << translated.error().text;
  // The answer is returned as it came, with its spaces and newline.
  EXPECT_EQ(*translated, " こんにちは \n");
  ASSERT_EQ(http.requests().size(), 1u);
  EXPECT_EQ(http.requests()[0].url, "http://backend.test/functions/v1/chat");
  // ordered_json keeps the members as written here; plain json would sort them by key, putting
  // prompt first, and the text comparison would fail.
  EXPECT_EQ(http.requests()[0].body,
            nlohmann::ordered_json({{"provider", "claude"},
                                    {"system",
                                     "You are a silent translation engine. Output ONLY the "
                                     "translated text in ja. No explanations, no notes, no "
                                     "commentary."},
                                    {"prompt", "hello"}})
                .dump());
}

TEST_F(TranslateText, SignedOutSendsNothing) {
  auto translated = translate_text(backend, profile.tokens, "hello", "ja");
  ASSERT_FALSE(translated.ok());
  EXPECT_EQ(translated.error().text, "Sign in to use translation.");
  EXPECT_TRUE(http.requests().empty());
}

// The requests run chat, refresh, chat, so index 2 is the repeat and must carry the new token.
TEST_F(TranslateText, ARefusedTokenIsRefreshedWhileTheRefreshTokenIsGood) {
  profile.sign_in("a1", "r1", "ada@x");
  http.answer(401, "");
  http.answer(200, R"({"access_token":"a2","refresh_token":"r2"})");
  http.answer(200, R"({"text":"bonjour"})");
  auto translated = translate_text(backend, profile.tokens, "hello", "fr");
  ASSERT_TRUE(translated.ok()) << translated.error().text;
  EXPECT_EQ(*translated, "bonjour");
  ASSERT_EQ(http.requests().size(), 3u);
  EXPECT_EQ(http.header(2, "Authorization"), "Bearer a2");
}

// Here a refresh token exists but is refused, which also removes the stored access token.
TEST_F(TranslateText, ARefusedTokenWithoutAWorkingRefreshEndsTheSession) {
  profile.sign_in("a1", "r1", "ada@x");
  http.answer(401, "");
  http.answer(400, R"({"error":"invalid_grant"})");
  auto translated = translate_text(backend, profile.tokens, "hello", "fr");
  ASSERT_FALSE(translated.ok());
  EXPECT_EQ(translated.error().text, "Session expired — sign in again.");
  EXPECT_FALSE(profile.tokens.load_secret("access_token"));
}

struct FailureCase {
  std::string name;
  std::optional<int> status;  // none: the transport fails
  std::string body;
  std::string text;
};

// Takes the profile, the fake and the backend from TranslateText and adds the parameter that
// TEST_P needs.
class TranslateTextFailure : public TranslateText,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TranslateTextFailure, CarriesTheBackendErrorText) {
  profile.sign_in("a1", "r1", "ada@x");
  if (GetParam().status) {
    http.answer(*GetParam().status, GetParam().body);
  } else {
    // With no status there is no reply at all, and the transport's own message becomes the error
    // text.
    http.fail_transport("Could not resolve host: backend.test");
  }
  auto translated = translate_text(backend, profile.tokens, "hello", "fr");
  ASSERT_FALSE(translated.ok());
  EXPECT_EQ(translated.error().text, GetParam().text);
  EXPECT_EQ(http.requests().size(), 1u);
  // Failures that say nothing about the token leave the session alone.
  EXPECT_EQ(profile.tokens.load_secret("access_token"), "a1");
}

INSTANTIATE_TEST_SUITE_P(Answers, TranslateTextFailure,
                         ::testing::Values(FailureCase{"server_error", 500, "upstream",
                                                       "server error: HTTP 500: upstream"},
                                           FailureCase{"network", std::nullopt, "",
                                                       "Could not resolve host: backend.test"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorlet::coordinator
