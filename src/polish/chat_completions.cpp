/*
 * Sends one system and one user message to a chat-completions endpoint and returns the text of the
 * first choice. The request is checked, serialised and posted through a client made for this call;
 * the answer must have a 2xx status, parse as JSON and pass a check of its shape before any text
 * is taken out. Every failure comes back as an error text. Transport details go only to the log,
 * and a provider's error body is masked and shortened first.
 */
#include "polish/chat_completions.h"

#include <nlohmann/json.hpp>

#include "core/json_error.h"
#include "core/log.h"
#include "core/mojibake.h"
#include "core/unicode.h"

namespace quorlet::polish {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::string_view k_suffix = "/chat/completions";
// How much of a provider's error body goes into the error text, which ends up in the log.
constexpr std::size_t k_error_body_chars = 200;
constexpr std::string_view k_key_mask = "[API key]";

// The body with every copy of the key masked (providers quote a rejected key back), then cut
// to its first characters: the log gets the gist and never a key, nor a whole page.
std::string error_body_excerpt(std::string_view body, std::string_view api_key) {
  std::string masked;
  // An empty key must not reach the loop below: it would match at position 0 forever without using
  // up any of the body.
  if (api_key.empty()) {
    masked = body;
  } else {
    // Moves the text before each match to the output, adds the mask and drops both from the input.
    // With the key "abc", "x abc y" becomes "x [API key] y".
    for (std::size_t at; (at = body.find(api_key)) != std::string_view::npos;) {
      masked.append(body.substr(0, at)).append(k_key_mask);
      body.remove_prefix(at + api_key.size());
    }
    masked.append(body);
  }
  std::size_t end = 0;
  // Counts characters, not bytes, so the cut never splits a UTF-8 sequence: 200 two-byte letters
  // keep 400 bytes. Cutting before masking could leave part of a key that no longer matches.
  for (std::size_t i = 0; i < k_error_body_chars && end < masked.size(); ++i)
    unicode::decode_next(masked, end);
  if (end == masked.size()) return masked;
  masked.resize(end);
  return masked + "…";
}

std::string request_body(const ChatCompletionRequest& request) {
  ordered_json body;
  body["model"] = request.model;
  body["messages"] = ordered_json::array({
      ordered_json{{"role", "system"}, {"content", request.system}},
      ordered_json{{"role", "user"}, {"content", request.user}},
  });
  body["temperature"] = 0.3;
  // Compact output. Invalid UTF-8 in the texts is replaced with U+FFFD; the default handler would
  // throw.
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Every choice must have a text "message"."content"; other members do not matter.
Result<std::string> first_choice_content(const json& body) {
  if (!body.is_object()) return Error{"the answer is not a JSON object"};
  const auto choices = body.find("choices");
  if (choices == body.end()) return Error{"missing member `choices`"};
  if (!choices->is_array()) return Error{"`choices` is not an array"};
  for (std::size_t i = 0; i < choices->size(); ++i) {
    const json& choice = (*choices)[i];
    const std::string where = "choices[" + std::to_string(i) + "]";
    if (!choice.is_object()) return Error{"`" + where + "` is not an object"};
    const auto message = choice.find("message");
    if (message == choice.end()) return Error{"missing member `" + where + ".message`"};
    if (!message->is_object()) return Error{"`" + where + ".message` is not an object"};
    const auto content = message->find("content");
    if (content == message->end()) {
      return Error{"missing member `" + where + ".message.content`"};
    }
    if (!content->is_string()) {
      return Error{"`" + where + ".message.content` is " + content->type_name() +
                   ", expected a string"};
    }
  }
  // No choices means an empty answer, not an error. The unchecked lookups below rely on this test
  // and on the loop having verified each member.
  if (choices->empty()) return std::string();
  return (*choices)[0]["message"]["content"].get<std::string>();
}

}  // namespace

// Applying it twice changes nothing. An endpoint ending in "/v1/" comes to end in
// "/v1/chat/completions", and one that already has the suffix only loses trailing slashes. Nothing
// but slashes gives an empty string, which request_chat_completion() refuses as a URL.
std::string chat_completions_url(std::string_view endpoint) {
  while (!endpoint.empty() && endpoint.back() == '/')
    endpoint.remove_suffix(1);
  if (endpoint.empty() || endpoint.ends_with(k_suffix)) return std::string(endpoint);
  return std::string(endpoint) + std::string(k_suffix);
}

Result<std::string> request_chat_completion(const HttpClientFactory& http,
                                            const ChatCompletionRequest& request,
                                            std::chrono::milliseconds timeout) {
  if (request.url.empty()) {
    return Error{"Polish endpoint is empty. Configure it in Models → Polish provider."};
  }
  if (request.model.empty()) {
    return Error{"Polish model is empty. Configure it in Models → Polish provider."};
  }

  HttpRequest post{.method = HttpMethod::Post,
                   .url = request.url,
                   .headers = {{"Content-Type", "application/json"}},
                   .body = request_body(request),
                   .timeout = timeout};
  // Without a key the header is left out, not sent with an empty token.
  if (!request.api_key.empty()) {
    post.headers.push_back({"Authorization", "Bearer " + request.api_key});
  }

  auto client = http.make_client();
  if (!client) {
    log::info(log::k_polish, "send polish request: {}", client.error().text);
    return Error{"send polish request"};
  }
  auto response = (*client)->send(post);
  if (!response) {
    log::info(log::k_polish, "send polish request: {}", response.error().text);
    return Error{"send polish request"};
  }
  // Any status outside 200 to 299 is an error, so a redirect that reaches this point is one too.
  if (response->status < 200 || response->status > 299) {
    return Error{"polish HTTP " + std::to_string(response->status) + ": " +
                 error_body_excerpt(response->body, request.api_key)};
  }

  json body;
  try {
    // Only the parse can throw here; first_choice_content() tests each type before reading and
    // returns its errors.
    body = json::parse(response->body);
  } catch (const json::exception& error) {
    return Error{"parse: " + json_error_text(error)};
  }
  auto content = first_choice_content(body);
  if (!content) return Error{"parse: " + content.error().text};
  return unicode::repair_mojibake(*content);
}

}  // namespace quorlet::polish
