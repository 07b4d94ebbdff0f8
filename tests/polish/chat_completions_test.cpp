/*
 * Tests the two halves of a chat completion call: building the URL from a configured endpoint, and
 * sending the request and reading its answer. The request tests run the native HTTP client against
 * ProviderPeer, a local server that gives a canned reply and keeps the last request it received. A
 * test lets request_chat_completion return first and then asks the peer what arrived. Failures are
 * compared by their full text, so a change of wording shows up here.
 */
#include "polish/chat_completions.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "net/native_http_client.h"
#include "support/http_peer.h"

namespace quorlet::polish {
namespace {

using quorlet::testing::HttpPeer;

struct UrlCase {
  std::string endpoint;
  std::string url;
};

class ChatCompletionsUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ChatCompletionsUrl, DropsTrailingSlashesAndAppendsThePathOnce) {
  EXPECT_EQ(chat_completions_url(GetParam().endpoint), GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(
    Endpoints, ChatCompletionsUrl,
    ::testing::Values(
        UrlCase{"https://api.groq.com/openai/v1",
                "https://api.groq.com/openai/v1/chat/completions"},
        UrlCase{"https://host/v1/", "https://host/v1/chat/completions"},
        UrlCase{"https://host/v1///", "https://host/v1/chat/completions"},
        UrlCase{"https://host/v1/chat/completions/", "https://host/v1/chat/completions"},
        UrlCase{"https://host/v1/chat/completions", "https://host/v1/chat/completions"},
        // Only "/" is dropped: a trailing space is kept and the path appended.
        UrlCase{"https://host/v1 ", "https://host/v1 /chat/completions"}, UrlCase{"///", ""},
        UrlCase{"", ""}));

// A provider that answers every request with the canned status and body, after an optional
// delay, and keeps what it received.
class ProviderPeer {
 public:
  ProviderPeer(int status, std::string body,
               std::chrono::milliseconds delay = std::chrono::milliseconds(0))
      : peer_([=, this](httplib::Server& server) {
          // The handler runs after the constructor has returned, so it holds status, body and
          // delay by copy and reaches the recorded fields through this.
          server.Post("/v1/chat/completions", [=, this](const httplib::Request& req,
                                                        httplib::Response& res) {
            {
              // The lock covers the recording but not the delay below, so a test can read the
              // fields while the answer is still held back.
              std::lock_guard lock(mutex_);
              body_ = req.body;
              // An absent header becomes nullopt, because get_header_value would return an empty
              // string for it, just as for an empty header.
              authorization_ = req.has_header("Authorization")
                                   ? std::optional(req.get_header_value("Authorization"))
                                   : std::nullopt;
              content_type_ = req.get_header_value("Content-Type");
            }
            std::this_thread::sleep_for(delay);
            res.status = status;
            res.set_content(body, "application/json");
          });
        }) {}

  // The trailing slash has to be dropped by chat_completions_url before a request can hit the
  // route above.
  std::string endpoint() const { return peer_.url("/v1/"); }
  std::string body() {
    std::lock_guard lock(mutex_);
    return body_;
  }
  std::optional<std::string> authorization() {
    std::lock_guard lock(mutex_);
    return authorization_;
  }
  std::string content_type() {
    std::lock_guard lock(mutex_);
    return content_type_;
  }

 private:
  std::mutex mutex_;
  std::string body_;
  std::optional<std::string> authorization_;
  std::string content_type_;
  // Declared last, so the server is built after the fields its handler writes to and destroyed
  // before them.
  HttpPeer peer_;
};

// The default key also appears in the body of the echoed_key case, which expects it to be masked,
// so the two must change together.
ChatCompletionRequest request_to(const std::string& endpoint, std::string api_key = "sk-test") {
  return {chat_completions_url(endpoint), std::move(api_key), "m-1", "SYSTEM",
          "[START]\nhi\n[END]"};
}

TEST(RequestChatCompletion, SendsTheModelBothMessagesAndTheTemperature) {
  ProviderPeer provider(200, R"({"choices":[{"message":{"content":"Hello."}}]})");
  net::NativeHttpClientFactory http;
  auto answer = request_chat_completion(http, request_to(provider.endpoint()));
  ASSERT_TRUE(answer.ok()) << answer.error().text;
  EXPECT_EQ(*answer, "Hello.");
  // Compared as text, so the order of the members counts. In the raw string \n is a backslash and
  // an n, the form JSON gives to the line breaks of the user message.
  EXPECT_EQ(provider.body(),
            R"({"model":"m-1","messages":[{"role":"system","content":"SYSTEM"},)"
            R"({"role":"user","content":"[START]\nhi\n[END]"}],"temperature":0.3})");
  EXPECT_EQ(provider.authorization(), "Bearer sk-test");
  EXPECT_EQ(provider.content_type(), "application/json");
}

TEST(RequestChatCompletion, AnEmptyKeySendsNoAuthorizationAtAll) {
  ProviderPeer provider(200, R"({"choices":[{"message":{"content":"x"}}]})");
  net::NativeHttpClientFactory http;
  ASSERT_TRUE(request_chat_completion(http, request_to(provider.endpoint(), "")).ok());
  EXPECT_EQ(provider.authorization(), std::nullopt);
}

struct AnswerCase {
  std::string name;
  int status;
  std::string body;
  // The answer, or the error's text when it starts with "error: ".
  std::string expected;
};

// The string constructor can only repeat a single char, and "é" takes two bytes in UTF-8.
std::string repeat(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += text;
  return out;
}

// Every choice is decoded although only the first one's text is returned: a missing content in
// choices[1] fails an answer whose choices[0] is fine. An empty array of choices is no error and
// gives an empty text.
class RequestChatCompletionAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(RequestChatCompletionAnswer, IsReadFromTheFirstChoice) {
  const auto& c = GetParam();
  ProviderPeer provider(c.status, c.body);
  net::NativeHttpClientFactory http;
  auto answer = request_chat_completion(http, request_to(provider.endpoint()));
  // Answer and error share one string, so a case's answer must not itself begin with "error: ".
  const std::string got = answer.ok() ? *answer : "error: " + answer.error().text;
  EXPECT_EQ(got, c.expected);
}

// A quoted error body is cut after 200 characters and gets an ellipsis. In long_body "<html>"
// takes 6 of them, which leaves 194 of the 5000 x's. In cut_by_characters 200 of 300 "é" remain,
// 400 bytes, so the limit counts characters.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RequestChatCompletionAnswer,
    ::testing::Values(
        AnswerCase{"first_of_two", 200,
                   R"({"id":"x","choices":[{"message":{"content":"A","role":"assistant"}},)"
                   R"({"message":{"content":"B"}}]} )",
                   "A"},
        AnswerCase{"empty_choices", 200, R"({"choices":[]})", ""},
        AnswerCase{"mis_decoded_content", 200, R"({"choices":[{"message":{"content":"CafÃ©"}}]})",
                   "Café"},
        AnswerCase{"null_content", 200, R"({"choices":[{"message":{"content":null}}]})",
                   "error: parse: `choices[0].message.content` is null, expected a string"},
        AnswerCase{"later_choice_malformed", 200,
                   R"({"choices":[{"message":{"content":"A"}},{"message":{}}]})",
                   "error: parse: missing member `choices[1].message.content`"},
        AnswerCase{"no_choices", 200, R"({"error":"x"})", "error: parse: missing member `choices`"},
        AnswerCase{"choices_not_array", 200, R"({"choices":{}})",
                   "error: parse: `choices` is not an array"},
        AnswerCase{"not_json", 200, "<html>",
                   "error: parse: parse error at line 1, column 1: syntax error while parsing "
                   "value - invalid literal"},
        AnswerCase{"server_error", 500, R"({"error":"overloaded"})",
                   R"(error: polish HTTP 500: {"error":"overloaded"})"},
        AnswerCase{"unauthorized", 401, "bad key", "error: polish HTTP 401: bad key"},
        AnswerCase{
            "echoed_key", 401, R"x({"error":"Incorrect API key: sk-test (sk-test)"})x",
            R"x(error: polish HTTP 401: {"error":"Incorrect API key: [API key] ([API key])"})x"},
        AnswerCase{"long_body", 502, "<html>" + std::string(5000, 'x'),
                   "error: polish HTTP 502: <html>" + std::string(194, 'x') + "…"},
        AnswerCase{"cut_by_characters", 500, repeat("é", 300),
                   "error: polish HTTP 500: " + repeat("é", 200) + "…"}),
    [](const auto& info) { return info.param.name; });

TEST(RequestChatCompletion, EmptyEndpointIsReportedBeforeAnEmptyModel) {
  net::NativeHttpClientFactory http;
  // "//" shrinks to an empty URL. The model is empty too, so the message shows which check comes
  // first.
  auto both_empty = request_chat_completion(http, {chat_completions_url("//"), "", "", "s", "u"});
  ASSERT_FALSE(both_empty.ok());
  EXPECT_EQ(both_empty.error().text,
            "Polish endpoint is empty. Configure it in Models → Polish provider.");
  // An attempt to connect would give "send polish request" instead, so this message shows that the
  // model is checked before anything is sent.
  auto no_model = request_chat_completion(http, {"http://127.0.0.1:1/x", "", "", "s", "u"});
  ASSERT_FALSE(no_model.ok());
  EXPECT_EQ(no_model.error().text,
            "Polish model is empty. Configure it in Models → Polish provider.");
}

// The peer holds its answer for 1500 ms against a limit of 200 ms, so the client gives up long
// before a reply exists.
TEST(RequestChatCompletion, AProviderBeyondTheTimeLimitCountsAsANetworkFailure) {
  ProviderPeer provider(200, R"({"choices":[{"message":{"content":"late"}}]})",
                        std::chrono::milliseconds(1500));
  net::NativeHttpClientFactory http;
  auto answer = request_chat_completion(http, request_to(provider.endpoint()),
                                        std::chrono::milliseconds(200));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text, "send polish request");
}

// Relies on nothing listening on port 1 of the local machine. The text is the same as for a
// timeout, so callers cannot tell the two apart by it.
TEST(RequestChatCompletion, AnUnreachableProviderIsANetworkFailure) {
  net::NativeHttpClientFactory http;
  auto answer =
      request_chat_completion(http, {"http://127.0.0.1:1/v1/chat/completions", "k", "m", "s", "u"});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text, "send polish request");
}

}  // namespace
}  // namespace quorlet::polish
