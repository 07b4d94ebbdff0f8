/*
 * Sends audio or a chat prompt to the backend's functions and returns the text of the answer. Both
 * public calls only assemble their headers and body; one shared helper then makes the client, adds
 * the credentials, posts, sorts failures into error kinds and extracts the "text" member. Nothing
 * is retried here, so a refused token goes straight back to the caller.
 */
#include "supabase/functions.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "core/json_error.h"
#include "core/mojibake.h"

namespace quorlet::supabase {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The string member "text" of a JSON object, or why the body is not one.
Result<std::string> text_member(const std::string& body) {
  json value;
  try {
    // The parser reports bad input by throwing; turning that into an Error keeps callers on the
    // Result path.
    value = json::parse(body);
  } catch (const json::exception& error) {
    return Error{json_error_text(error)};
  }
  // Without this test an array would be reported as a missing member, because find on a non-object
  // returns end().
  if (!value.is_object())
    return Error{"expected a JSON object, found " + std::string(value.type_name())};
  const auto text = value.find("text");
  if (text == value.end()) return Error{"missing member `text`"};
  if (!text->is_string()) {
    return Error{"member `text` is " + std::string(text->type_name()) + ", expected a string"};
  }
  return text->get<std::string>();
}

BackendResult<> call_function(const Backend& backend, std::string_view access_token,
                              std::string_view path, std::vector<HttpHeader> content_headers,
                              std::string body, std::string_view parse_label) {
  auto client = backend.http.make_client();
  if (!client) return BackendError::other("build http client");

  // The anonymous key names the project while the bearer is the user's own token, unlike the
  // anonymous headers, which use the key for both.
  HttpRequest request{.method = HttpMethod::Post,
                      .url = backend.url(path),
                      .headers = {{"apikey", backend.config.anon_key},
                                  {"Authorization", "Bearer " + std::string(access_token)}},
                      .body = std::move(body),
                      .timeout = k_backend_timeout};
  request.headers.insert(request.headers.end(), std::make_move_iterator(content_headers.begin()),
                         std::make_move_iterator(content_headers.end()));

  auto response = (*client)->send(request);
  if (!response) return BackendError::network(response.error().text);
  // Tested before the general range so that callers can tell a refused token from other server
  // failures, which carry the status and body.
  if (response->status == 401) return BackendError::unauthorized();
  if (response->status < 200 || response->status > 299) {
    return BackendError::server("HTTP " + std::to_string(response->status) + ": " + response->body);
  }
  // A 2xx status alone is not success: a 204 with an empty body fails to parse and ends as Other.
  // The message joins label, reason and body, as in "parse chat response: missing member `text`:
  // {}".
  auto text = text_member(response->body);
  if (!text) {
    return BackendError::other("parse " + std::string(parse_label) +
                               " response: " + text.error().text + ": " + response->body);
  }
  return unicode::repair_mojibake(*text);
}

std::string_view flag(bool on) {
  return on ? "true" : "false";
}

}  // namespace

BackendResult<> transcribe(const Backend& backend, std::string_view access_token,
                           std::string_view wav, const TranscriptionOptions& options) {
  std::vector<HttpHeader> headers{{"Content-Type", "application/octet-stream"},
                                  {"x-audio-format", "wav"},
                                  {"x-polish-punct", std::string(flag(options.punctuation))},
                                  {"x-polish-filler", std::string(flag(options.filler))},
                                  {"x-polish-stutter", std::string(flag(options.stutter))}};
  // Without a language neither language header is sent. The prompt needs an exact match, so
  // "zh-CN" would send x-language alone.
  if (options.language) {
    headers.push_back({"x-language", *options.language});
    // The recognizer is nudged towards the right script with a sentence written in it.
    if (*options.language == "zh-TW") {
      headers.push_back({"x-language-prompt", "以下是繁體中文的內容。"});
    } else if (*options.language == "zh") {
      headers.push_back({"x-language-prompt", "以下是普通话的句子。"});
    }
  }
  return call_function(backend, access_token, "/functions/v1/transcribe", std::move(headers),
                       std::string(wav), "transcribe");
}

BackendResult<> chat(const Backend& backend, std::string_view access_token,
                     const ChatRequest& request) {
  ordered_json body;
  body["provider"] = request.provider;
  // Unset options are left out of the body rather than sent as null.
  if (request.system) body["system"] = *request.system;
  body["prompt"] = request.prompt;
  if (request.model) body["model"] = *request.model;
  // The dump is compact and leaves non-ASCII characters unescaped. The replace handler turns
  // invalid UTF-8 in a prompt into U+FFFD, where the default handler would throw.
  return call_function(backend, access_token, "/functions/v1/chat",
                       {{"Content-Type", "application/json"}},
                       body.dump(-1, ' ', false, json::error_handler_t::replace), "chat");
}

}  // namespace quorlet::supabase
