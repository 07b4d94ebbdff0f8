#pragma once

// The one door to HTTP. The core builds requests and reads answers through these interfaces;
// the transport (libcurl on Linux) lives in its own library, so no transport header reaches the
// core. Every call makes its own client and drops it afterwards.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace quorlet {

struct HttpHeader {
  std::string name;
  std::string value;
};

enum class HttpMethod { Get, Post };

struct HttpRequest {
  HttpMethod method = HttpMethod::Post;
  std::string url;
  // Sent in this order after the transport's own request line headers.
  std::vector<HttpHeader> headers;
  std::string body;
  // Limit on the whole exchange, connection included; none leaves it unlimited.
  std::optional<std::chrono::milliseconds> timeout;
};

struct HttpResponse {
  int status = 0;
  std::string body;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Any status with the whole body, or the transport's error text (connection, TLS, time
  // limit, a URL or header it refuses). Redirects are not followed.
  virtual Result<HttpResponse> send(const HttpRequest& request) = 0;
};

class HttpClientFactory {
 public:
  virtual ~HttpClientFactory() = default;
  // A fresh client for one call, or an error when none can be made.
  virtual Result<std::unique_ptr<HttpClient>> make_client() const = 0;
};

}  // namespace quorlet
