/*
 * Checks how the transcribe and chat calls turn their arguments into an HTTP request, and the
 * reply into a text or a typed error. Each test first scripts the fake client with a reply or a
 * failure, then makes one call through a backend bound to that client, and last inspects the
 * result, the recorded requests or both. The order matters, since the call consumes what was
 * scripted. Tables of cases drive the header, body and answer checks, while single tests cover
 * chat errors and failures below HTTP.
 */
#include "supabase/functions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fake_http.h"

namespace quorlet::supabase {
namespace {

using quorlet::testing::FakeHttp;

class Functions : public ::testing::Test {
 protected:
  // Declared before the backend, which is constructed with it; members are initialized in
  // declaration order.
  FakeHttp http;
  // The base URL ends in a slash, yet the tests expect a single one before "functions", so joining
  // the path must not double it.
  Backend backend{{"https://backend.test/", "anon-key"}, http};
};

struct LanguageCase {
  // Becomes part of the test's name, so it must be unique within its table and hold only letters,
  // digits and underscores.
  std::string name;
  std::optional<std::string> language;
  // Header names expected after the seven fixed ones, in sending order.
  std::vector<std::string> trailing_headers;
  std::optional<std::string> prompt;
};

// Functions already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TranscribeLanguage : public Functions, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(TranscribeLanguage, SendsTheHeadersInOrder) {
  http.answer(200, R"({"text":"hi"})");
  // After the language come the punctuation, filler and stutter switches. The middle one differs
  // from its neighbours, so swapping it with either shows up in the headers below.
  const TranscriptionOptions options{GetParam().language, true, false, true};
  auto text = transcribe(backend, "user-token", "RIFF....", options);
  ASSERT_TRUE(text.ok()) << text.error().text();
  // Fatal on a mismatch, because the next line indexes the first request.
  ASSERT_EQ(http.requests().size(), 1u);
  const auto& request = http.requests()[0];
  EXPECT_EQ(request.url, "https://backend.test/functions/v1/transcribe");
  EXPECT_EQ(request.method, HttpMethod::Post);
  EXPECT_EQ(request.body, "RIFF....");
  EXPECT_EQ(request.timeout, std::chrono::seconds(60));
  std::vector<std::string> names{"apikey",          "Authorization",  "Content-Type",
                                 "x-audio-format",  "x-polish-punct", "x-polish-filler",
                                 "x-polish-stutter"};
  names.insert(names.end(), GetParam().trailing_headers.begin(), GetParam().trailing_headers.end());
  // Compares the whole list, so an extra, missing or reordered header fails, not just a wrong
  // value.
  EXPECT_EQ(http.header_names(0), names);
  EXPECT_EQ(http.header(0, "apikey"), "anon-key");
  EXPECT_EQ(http.header(0, "Authorization"), "Bearer user-token");
  EXPECT_EQ(http.header(0, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(http.header(0, "x-audio-format"), "wav");
  EXPECT_EQ(http.header(0, "x-polish-punct"), "true");
  EXPECT_EQ(http.header(0, "x-polish-filler"), "false");
  EXPECT_EQ(http.header(0, "x-polish-stutter"), "true");
  // With no language given this compares against an empty optional, so the header must be absent
  // rather than sent empty.
  EXPECT_EQ(http.header(0, "x-language"), GetParam().language);
  EXPECT_EQ(http.header(0, "x-language-prompt"), GetParam().prompt);
}

// The prompt depends on the exact language code: "zh-TW" gets the Traditional Chinese sentence and
// "zh" the Simplified one, while "zh-tw" is still sent as the language but brings no prompt.
INSTANTIATE_TEST_SUITE_P(
    Languages, TranscribeLanguage,
    ::testing::Values(
        LanguageCase{"absent", std::nullopt, {}, std::nullopt},
        LanguageCase{"traditional_chinese",
                     "zh-TW",
                     {"x-language", "x-language-prompt"},
                     "以下是繁體中文的內容。"},
        LanguageCase{"chinese", "zh", {"x-language", "x-language-prompt"}, "以下是普通话的句子。"},
        LanguageCase{"japanese", "ja", {"x-language"}, std::nullopt},
        LanguageCase{"case_matters", "zh-tw", {"x-language"}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct ChatBodyCase {
  std::string name;
  // Filled in the order provider, system, prompt, model; system and model may be absent.
  ChatRequest request;
  std::string body;
};

class ChatBody : public Functions, public ::testing::WithParamInterface<ChatBodyCase> {};

TEST_P(ChatBody, HasOnlyTheGivenMembersInOrder) {
  http.answer(200, R"({"text":"answer","usage":{}})");
  auto text = chat(backend, "user-token", GetParam().request);
  ASSERT_TRUE(text.ok()) << text.error().text();
  EXPECT_EQ(text.value(), "answer");
  ASSERT_EQ(http.requests().size(), 1u);
  EXPECT_EQ(http.requests()[0].url, "https://backend.test/functions/v1/chat");
  // Compared as text, not as parsed JSON, so member order counts and an absent option must leave
  // no null member behind.
  EXPECT_EQ(http.requests()[0].body, GetParam().body);
  EXPECT_EQ(http.header_names(0),
            (std::vector<std::string>{"apikey", "Authorization", "Content-Type"}));
  EXPECT_EQ(http.header(0, "Content-Type"), "application/json");
}

// In the last case the lone byte FF becomes EF BF BD, the UTF-8 form of U+FFFD, so the two-byte
// prompt is sent as four bytes.
INSTANTIATE_TEST_SUITE_P(
    Requests, ChatBody,
    ::testing::Values(
        ChatBodyCase{"minimal",
                     {"claude", std::nullopt, "hello", std::nullopt},
                     R"({"provider":"claude","prompt":"hello"})"},
        ChatBodyCase{
            "complete",
            {"openrouter", "be brief", "hello", "m/x"},
            R"({"provider":"openrouter","system":"be brief","prompt":"hello","model":"m/x"})"},
        ChatBodyCase{"model_only",
                     {"openrouter", std::nullopt, "hi", "m"},
                     R"({"provider":"openrouter","prompt":"hi","model":"m"})"},
        // A broken byte in the prompt must not stop the request from being written.
        ChatBodyCase{"invalid_utf8_prompt",
                     {"claude", std::nullopt, "a\xff", std::nullopt},
                     "{\"provider\":\"claude\",\"prompt\":\"a\xEF\xBF\xBD\"}"}),
    [](const auto& info) { return info.param.name; });

struct AnswerCase {
  std::string name;
  int status;
  std::string body;
  // The transcript, or the error's text.
  std::string text;
  // None for a transcript.
  std::optional<BackendError::Kind> kind;
};

class TranscribeAnswer : public Functions, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(TranscribeAnswer, BecomesTheTranscriptOrABackendError) {
  http.answer(GetParam().status, GetParam().body);
  auto result = transcribe(backend, "t", "wav", {});
  // An empty kind marks a case that must succeed, and decides whether `text` is matched against
  // the value or the error.
  if (!GetParam().kind) {
    ASSERT_TRUE(result.ok()) << result.error().text();
    EXPECT_EQ(result.value(), GetParam().text);
  } else {
    ASSERT_FALSE(result.ok()) << result.value();
    EXPECT_EQ(result.error().text(), GetParam().text);
    EXPECT_EQ(result.error().kind(), GetParam().kind);
  }
}

// Value-less by default initialization; it marks the successful rows in the table below.
constexpr std::optional<BackendError::Kind> k_text;

// A 401 hides the body behind a fixed sentence, while other failing statuses quote code and body,
// even an empty one. A 200 that cannot be used is of kind Other and ends with the raw body.
// Whitespace after the object is accepted, but other text is not: {"text":"a"} fills columns 1 to
// 12, a space is 13, so the stray x is reported at column 14. "CafÃ©" is "Café" whose two UTF-8
// bytes for é were read as separate characters, and it comes back repaired.
INSTANTIATE_TEST_SUITE_P(
    Answers, TranscribeAnswer,
    ::testing::Values(
        AnswerCase{"text", 200, R"({"text":"It costs $25","lang":"en"})", "It costs $25", k_text},
        AnswerCase{"trailing_space", 200, "{\"text\":\"ok\"}\r\n\t ", "ok", k_text},
        AnswerCase{"mis_decoded_text", 200, R"({"text":"CafÃ©"})", "Café", k_text},
        AnswerCase{"unauthorized", 401, R"({"error":"jwt expired"})",
                   "session expired — please sign in again", BackendError::Kind::Unauthorized},
        AnswerCase{"busy", 503, "busy", "server error: HTTP 503: busy", BackendError::Kind::Server},
        AnswerCase{"not_found", 404, "", "server error: HTTP 404: ", BackendError::Kind::Server},
        AnswerCase{"not_json", 200, "busy",
                   "parse transcribe response: parse error at line 1, column 1: syntax error "
                   "while parsing value - invalid literal: busy",
                   BackendError::Kind::Other},
        AnswerCase{"no_text", 200, R"({"transcript":"x"})",
                   R"(parse transcribe response: missing member `text`: {"transcript":"x"})",
                   BackendError::Kind::Other},
        AnswerCase{
            "text_not_string", 200, R"({"text":null})",
            R"(parse transcribe response: member `text` is null, expected a string: {"text":null})",
            BackendError::Kind::Other},
        AnswerCase{"array", 200, R"(["x"])",
                   R"(parse transcribe response: expected a JSON object, found array: ["x"])",
                   BackendError::Kind::Other},
        AnswerCase{"trailing_garbage", 200, R"({"text":"a"} x)",
                   "parse transcribe response: parse error at line 1, column 14: syntax error "
                   "while parsing value - invalid literal"
                   R"(: {"text":"a"} x)",
                   BackendError::Kind::Other}),
    [](const auto& info) { return info.param.name; });

TEST_F(Functions, ChatParseErrorsNameTheChatResponse) {
  http.answer(200, "nope");
  auto result = chat(backend, "t", {"claude", std::nullopt, "p", std::nullopt});
  ASSERT_FALSE(result.ok());
  // Only the prefix and the quoted body are pinned; the JSON parser's own wording in between is
  // left open.
  EXPECT_TRUE(result.error().text().starts_with("parse chat response: ")) << result.error().text();
  EXPECT_TRUE(result.error().text().ends_with(": nope"));
}

TEST_F(Functions, ChatPassesARefusedTokenOnWithoutRetrying) {
  http.answer(401, "");
  auto result = chat(backend, "t", {"claude", std::nullopt, "p", std::nullopt});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text(), "session expired — please sign in again");
  // A second request here would mean the call had retried after the 401.
  EXPECT_EQ(http.requests().size(), 1u);
}

TEST_F(Functions, TransportFailuresCarryTheClientsText) {
  http.fail_transport("Connection refused");
  auto result = transcribe(backend, "t", "wav", {});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind(), BackendError::Kind::Network);
  // The transport's message arrives unchanged, without the "server error" prefix that HTTP
  // failures get.
  EXPECT_EQ(result.error().text(), "Connection refused");
}

TEST_F(Functions, AClientThatCannotBeMadeIsReportedAsSuch) {
  http.client_failure = "out of handles";
  auto result = chat(backend, "t", {"claude", std::nullopt, "p", std::nullopt});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind(), BackendError::Kind::Other);
  // The cause, "out of handles", is not part of the text; the error names only the step that
  // failed.
  EXPECT_EQ(result.error().text(), "build http client");
  EXPECT_TRUE(http.requests().empty());
}

}  // namespace
}  // namespace quorlet::supabase
