/*
 * Turns a chat prompt or a recording into one POST to an OpenAI-compatible service and reduces the
 * answer to a single string. Chat goes out as JSON and audio as a multipart form, and both travel
 * through the same helper. Each answer then passes three checks in order: was there a response, is
 * its status 2xx, and does its JSON hold the expected string. A failed check becomes a 502, and
 * nothing is retried.
 */
#include "server/openai_compatible.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "core/crypto.h"
#include "core/log.h"
#include "server/server_log.h"

namespace quorlet::server {

namespace {

// The client waits 60 s for the whole call; answer it before that.
constexpr auto k_service_timeout = std::chrono::seconds(55);

std::string url_of(const Endpoint& endpoint, std::string_view suffix) {
  std::string_view base = endpoint.base_url;
  while (base.ends_with('/'))
    base.remove_suffix(1);
  return std::string(base) + std::string(suffix);
}

// The service's words are not passed on: they may quote the user's text.
Failure unreachable(std::string_view service, const Error& error) {
  log::warn(k_log_target, "{} unreachable: {}", service, error.text);
  return {502, "", std::string(service) + " unreachable: " + error.text};
}

// The service's own status is reported in the text but not used as the answer's status. A 401
// about the operator's key thus cannot be taken for a refusal of the user's sign-in.
Failure refused(std::string_view service, int status) {
  log::warn(k_log_target, "{} answered HTTP {}", service, status);
  return {502, "", std::string(service) + " answered HTTP " + std::to_string(status)};
}

// An error means that no response came. An HTTP error status arrives as an ordinary response, so
// callers have to test the status themselves.
Result<HttpResponse> post(const HttpClientFactory& http, const Endpoint& endpoint, std::string url,
                          std::string content_type, std::string body) {
  auto client = http.make_client();
  // A client that cannot be made is returned like a failed send, and callers report both as
  // unreachable.
  if (!client) return client.error();
  HttpRequest request{.method = HttpMethod::Post,
                      .url = std::move(url),
                      .headers = {{"Content-Type", std::move(content_type)}},
                      .body = std::move(body),
                      .timeout = k_service_timeout};
  if (!endpoint.api_key.empty()) {
    request.headers.push_back({"Authorization", "Bearer " + endpoint.api_key});
  }
  return (*client)->send(request);
}

// The fields are views and own nothing: the strings behind them have to live until multipart_form
// has copied them into the body.
struct FormField {
  std::string_view name;
  std::string_view value;
  std::string_view file_name;     // empty: a plain field
  std::string_view content_type;  // of a file
};

// multipart/form-data: a random boundary that no field contains.
std::pair<std::string, std::string> multipart_form(const std::vector<FormField>& fields) {
  std::string boundary;
  // Captures boundary by reference, so each call tests the newest candidate.
  const auto occurs = [&] {
    for (const auto& field : fields) {
      if (field.value.find(boundary) != std::string_view::npos) return true;
    }
    return false;
  };
  // The body must run before the first test, because an empty boundary would be found in every
  // value. Sixteen random bytes give 32 hex digits, 40 characters with the prefix, within the 70
  // that multipart allows.
  do {
    const auto bytes = crypto::random_bytes(16);
    boundary = "quorlet-" +
               crypto::hex_encode({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  } while (occurs());

  std::string body;
  for (const auto& field : fields) {
    // Names and file names are written without escaping. They must hold no quotes or line breaks,
    // which is true of the literals that transcribe passes.
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"";
    body += field.name;
    body += '"';
    if (!field.file_name.empty()) {
      body += "; filename=\"";
      body += field.file_name;
      body += "\"\r\nContent-Type: ";
      body += field.content_type;
    }
    // The empty line ends the part's headers. The line break after the value belongs to the next
    // delimiter, so the receiver gets the value's bytes unchanged.
    body += "\r\n\r\n";
    body += field.value;
    body += "\r\n";
  }
  // The two extra hyphens mark the end of the whole form.
  body += "--" + boundary + "--\r\n";
  return {"multipart/form-data; boundary=" + boundary, std::move(body)};
}

// "EN_us" becomes "en". Without a separator the search gives npos and the whole text is taken.
std::string primary_subtag(std::string_view language) {
  std::string subtag;
  for (char c : language.substr(0, language.find_first_of("-_"))) {
    subtag.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return subtag;
}

}  // namespace

Outcome<std::string> complete_chat(const HttpClientFactory& http, const Endpoint& endpoint,
                                   const std::optional<std::string>& system,
                                   const std::string& prompt, const std::string& model) {
  nlohmann::json messages = nlohmann::json::array();
  if (system) messages.push_back({{"role", "system"}, {"content", *system}});
  messages.push_back({{"role", "user"}, {"content", prompt}});
  const nlohmann::json body = {{"model", model}, {"messages", std::move(messages)}};

  const auto response =
      post(http, endpoint, url_of(endpoint, "/chat/completions"), "application/json", body.dump());
  if (!response) return unreachable("chat model", response.error());
  if (response->status < 200 || response->status > 299) {
    return refused("chat model", response->status);
  }
  // With exceptions turned off, malformed JSON gives a discarded value, which fails the is_object
  // test below.
  const auto answer = nlohmann::json::parse(response->body, nullptr, false);
  const auto content = nlohmann::json::json_pointer("/choices/0/message/content");
  // The order matters: contains is false when any step of the path is missing, such as with an
  // empty choices array, and only then is the element read. A null content fails the string test.
  if (!answer.is_object() || !answer.contains(content) || !answer[content].is_string()) {
    return Failure{502, "", "chat model answered without a message"};
  }
  return answer[content].get<std::string>();
}

Outcome<std::string> RemoteTranscriber::transcribe(const SpeechInput& input) {
  std::vector<FormField> fields = {
      {"file", input.wav, "audio.wav", "audio/wav"},
      {"model", endpoint_.model, "", ""},
      {"response_format", "json", "", ""},
  };
  // Kept in a named variable because the form field only views it; a temporary would be gone
  // before the form is built.
  const auto language = input.language ? primary_subtag(*input.language) : std::string();
  if (input.language) fields.push_back({"language", language, "", ""});
  if (input.prompt) fields.push_back({"prompt", *input.prompt, "", ""});
  auto [content_type, body] = multipart_form(fields);

  const auto response = post(http_, endpoint_, url_of(endpoint_, "/audio/transcriptions"),
                             std::move(content_type), std::move(body));
  if (!response) return unreachable("transcription service", response.error());
  if (response->status < 200 || response->status > 299) {
    return refused("transcription service", response->status);
  }
  const auto answer = nlohmann::json::parse(response->body, nullptr, false);
  // An empty string is a valid transcript and passes; a missing or non-string text does not.
  if (!answer.is_object() || !answer.contains("text") || !answer["text"].is_string()) {
    return Failure{502, "", "transcription service answered without text"};
  }
  return answer["text"].get<std::string>();
}

}  // namespace quorlet::server
