#include "server/openai_compatible.h"

#include <httplib.h>

#include <cctype>
#include <nlohmann/json.hpp>

#include "core/log.h"
#include "server/server_log.h"

namespace quorlet::server {

namespace {

struct Target {
  std::string origin;  // scheme://host[:port]
  std::string path;
};

Target target_of(const Endpoint& endpoint, std::string_view suffix) {
  std::string_view url = endpoint.base_url;
  while (url.ends_with('/'))
    url.remove_suffix(1);
  const auto scheme_end = url.find("://");
  const auto path_start = url.find('/', scheme_end == std::string_view::npos ? 0 : scheme_end + 3);
  if (path_start == std::string_view::npos) return {std::string(url), std::string(suffix)};
  return {std::string(url.substr(0, path_start)),
          std::string(url.substr(path_start)) + std::string(suffix)};
}

std::unique_ptr<httplib::Client> client_for(const Target& target, const Endpoint& endpoint) {
  auto client = std::make_unique<httplib::Client>(target.origin);
  client->set_connection_timeout(10);
  // The client waits 60 s for the whole call; answer it before that.
  client->set_read_timeout(55);
  client->set_write_timeout(30);
  if (!endpoint.api_key.empty()) client->set_bearer_token_auth(endpoint.api_key);
  return client;
}

// The service's words are not passed on: they may quote the user's text.
Failure upstream_failure(std::string_view service, const httplib::Result& result) {
  if (!result) {
    log::warn(k_log_target, "{} unreachable: {}", service, httplib::to_string(result.error()));
    return {502, "", std::string(service) + " unreachable: " + httplib::to_string(result.error())};
  }
  log::warn(k_log_target, "{} answered HTTP {}", service, result->status);
  return {502, "", std::string(service) + " answered HTTP " + std::to_string(result->status)};
}

std::string primary_subtag(std::string_view language) {
  std::string subtag;
  for (char c : language.substr(0, language.find_first_of("-_"))) {
    subtag.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return subtag;
}

}  // namespace

Outcome<std::string> complete_chat(const Endpoint& endpoint,
                                   const std::optional<std::string>& system,
                                   const std::string& prompt, const std::string& model) {
  nlohmann::json messages = nlohmann::json::array();
  if (system) messages.push_back({{"role", "system"}, {"content", *system}});
  messages.push_back({{"role", "user"}, {"content", prompt}});
  const nlohmann::json body = {{"model", model}, {"messages", std::move(messages)}};

  const Target target = target_of(endpoint, "/chat/completions");
  const auto result =
      client_for(target, endpoint)->Post(target.path, body.dump(), "application/json");
  if (!result || result->status < 200 || result->status > 299) {
    return upstream_failure("chat model", result);
  }
  const auto answer = nlohmann::json::parse(result->body, nullptr, false);
  const auto content = nlohmann::json::json_pointer("/choices/0/message/content");
  if (!answer.is_object() || !answer.contains(content) || !answer[content].is_string()) {
    return Failure{502, "", "chat model answered without a message"};
  }
  return answer[content].get<std::string>();
}

Outcome<std::string> RemoteTranscriber::transcribe(const SpeechInput& input) {
  httplib::MultipartFormDataItems form = {
      {"file", std::string(input.wav), "audio.wav", "audio/wav"},
      {"model", endpoint_.model, "", ""},
      {"response_format", "json", "", ""},
  };
  if (input.language) form.push_back({"language", primary_subtag(*input.language), "", ""});
  if (input.prompt) form.push_back({"prompt", *input.prompt, "", ""});

  const Target target = target_of(endpoint_, "/audio/transcriptions");
  const auto result = client_for(target, endpoint_)->Post(target.path, form);
  if (!result || result->status < 200 || result->status > 299) {
    return upstream_failure("transcription service", result);
  }
  const auto answer = nlohmann::json::parse(result->body, nullptr, false);
  if (!answer.is_object() || !answer.contains("text") || !answer["text"].is_string()) {
    return Failure{502, "", "transcription service answered without text"};
  }
  return answer["text"].get<std::string>();
}

}  // namespace quorlet::server
