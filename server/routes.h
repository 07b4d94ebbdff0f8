#pragma once

// The HTTP interface the client speaks: the token grants, the browser sign-in page and the
// transcribe and chat functions.

#include <httplib.h>

#include <cstddef>
#include <optional>
#include <string>

#include "server/auth_service.h"
#include "server/openai_compatible.h"
#include "server/release_feed.h"
#include "server/speech.h"

namespace quorlet::server {

inline constexpr std::size_t k_max_upload_bytes = 25 * 1024 * 1024;

struct ServerContext {
  std::string anon_key;
  AuthService& auth;
  SpeechToText& speech;
  std::optional<Endpoint> chat;
  // The release feed under /releases/, open to anyone like a download page; none: not served.
  const ReleaseFeedFiles* releases = nullptr;
};

// The context must outlive the server. Every request needs the anonymous key in its "apikey"
// header, except the sign-in page: a browser opens it and cannot add headers, and the page
// itself asks for the user's password.
void install_routes(httplib::Server& server, const ServerContext& context);

}  // namespace quorlet::server
