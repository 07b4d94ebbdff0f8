#pragma once

// The HTTP interface the client speaks: the token grants, sign-out, the browser sign-in page
// and the transcribe and chat functions.

#include <cstddef>
#include <optional>
#include <string>

#include "httpd/http_server.h"
#include "server/auth_service.h"
#include "server/openai_compatible.h"
#include "server/release_feed.h"
#include "server/speech.h"

namespace quorlet::server {

using httpd::HttpHandler;
using httpd::HttpRequest;
using httpd::HttpResponse;

// The largest request body of each kind of route.
inline constexpr std::size_t k_max_upload_bytes = 25 * 1024 * 1024;  // a recording
inline constexpr std::size_t k_max_chat_bytes = 1024 * 1024;         // a prompt and its text
inline constexpr std::size_t k_max_form_bytes = 64 * 1024;           // sign-in and the rest
// Request bodies are flat objects; deeper JSON is refused before it is built.
inline constexpr std::size_t k_max_json_depth = 16;

struct ServerContext {
  std::string anon_key;
  AuthService& auth;
  SpeechToText& speech;
  std::optional<Endpoint> chat;
  // How the chat function calls its service.
  const HttpClientFactory& http;
  // The release feed under /releases/, open to anyone like a download page; none: not served.
  const ReleaseFeedFiles* releases = nullptr;
};

// Every request needs the anonymous key in its "apikey" header, except the sign-in page: a
// browser opens it and cannot add headers, and the page itself asks for the user's password.
class Api final : public HttpHandler {
 public:
  // The context must outlive the object.
  explicit Api(const ServerContext& context) : context_(context) {}
  Admission admit(const HttpRequest& head) override;
  HttpResponse handle(const HttpRequest& request) override;

 private:
  const ServerContext& context_;
};

}  // namespace quorlet::server
