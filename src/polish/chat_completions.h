#pragma once

// Requests to an OpenAI-compatible chat-completions endpoint.

#include <chrono>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/http_client.h"

namespace quorlet::polish {

// The longest a provider may take to answer; its expiry counts as a network failure.
inline constexpr std::chrono::milliseconds k_provider_timeout = std::chrono::seconds(60);

// The endpoint without trailing slashes, followed by "/chat/completions" unless it ends so
// already; an endpoint of nothing but slashes is the empty text.
std::string chat_completions_url(std::string_view endpoint);

struct ChatCompletionRequest {
  std::string url;
  std::string api_key;  // empty: no "Authorization" header at all
  std::string model;
  std::string system;
  std::string user;
};

// The first choice's message content ("" when there is no choice), or the error: an empty
// endpoint or model, "send polish request" for any transport failure, "polish HTTP <status>:
// <body>" with the first 200 characters of the body and the API key masked in them, or
// "parse: <reader error>" for a body of another shape.
Result<std::string> request_chat_completion(const HttpClientFactory& http,
                                            const ChatCompletionRequest& request,
                                            std::chrono::milliseconds timeout = k_provider_timeout);

}  // namespace quorlet::polish
