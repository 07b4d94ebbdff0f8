#pragma once

// Where the cloud backend is, how its calls fail, and the one request shape they share.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/http_client.h"

namespace quorlet::supabase {

struct BackendConfig {
  // Scheme and host of the backend; every path is appended to it.
  std::string base_url;
  // The project's public client key, sent with every request.
  std::string anon_key;

  bool operator==(const BackendConfig&) const = default;
};

// The backend this program was built for (CMake cache variables QUORLET_BACKEND_URL and
// QUORLET_BACKEND_ANON_KEY); backend.json may name another (backend_config_file.h).
BackendConfig built_in_backend_config();

// What a backend call needs: the place and a way to make one HTTP client per call.
struct Backend {
  BackendConfig config;
  const HttpClientFactory& http;

  // The base URL (trailing slashes dropped) followed by `path`.
  std::string url(std::string_view path) const;
  // "apikey" and "Authorization" with the anonymous key, then "Content-Type" JSON: the headers
  // of the authentication service's grants.
  std::vector<HttpHeader> anonymous_json_headers() const;
};

// The limit on a whole backend request.
inline constexpr std::chrono::milliseconds k_backend_timeout = std::chrono::seconds(60);

class BackendError {
 public:
  enum class Kind { Unauthorized, SessionExpired, Server, Network, Other };

  static BackendError unauthorized() { return {Kind::Unauthorized, {}}; }
  // The token was refused and no new one could be had: the user must sign in again.
  static BackendError session_expired() { return {Kind::SessionExpired, {}}; }
  static BackendError server(std::string message) { return {Kind::Server, std::move(message)}; }
  static BackendError network(std::string client_error) {
    return {Kind::Network, std::move(client_error)};
  }
  static BackendError other(std::string message) { return {Kind::Other, std::move(message)}; }

  Kind kind() const { return kind_; }
  // What callers show or wrap.
  std::string text() const;

 private:
  BackendError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

// What the backend answered (a text unless said otherwise), or how the call failed.
template <class T = std::string>
using BackendResult = Result<T, BackendError>;

}  // namespace quorlet::supabase
