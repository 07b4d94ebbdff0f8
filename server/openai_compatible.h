#pragma once

// Clients of OpenAI-compatible services that the operator may configure: chat completions for
// the chat function, and audio transcriptions in place of the built-in recognizer.

#include <optional>
#include <string>

#include "core/http_client.h"
#include "server/speech.h"

namespace quorlet::server {

struct Endpoint {
  std::string base_url;  // scheme, host and path prefix, e.g. https://host/v1
  std::string model;
  std::string api_key;  // empty: no Authorization header
};

// POST base_url + "/chat/completions" with the system (if any) and user messages; the answer is
// the first choice's message content. Failures are 502.
Outcome<std::string> complete_chat(const HttpClientFactory& http, const Endpoint& endpoint,
                                   const std::optional<std::string>& system,
                                   const std::string& prompt, const std::string& model);

// POST base_url + "/audio/transcriptions" as multipart form data: file, model, and the language
// (its primary subtag, "zh-TW" → "zh") and prompt when the client gave them.
class RemoteTranscriber : public SpeechToText {
 public:
  // The factory must outlive the object.
  RemoteTranscriber(Endpoint endpoint, const HttpClientFactory& http)
      : endpoint_(std::move(endpoint)), http_(http) {}
  Outcome<std::string> transcribe(const SpeechInput& input) override;

 private:
  Endpoint endpoint_;
  const HttpClientFactory& http_;
};

}  // namespace quorlet::server
