#pragma once

// The one door to HTTP. The core builds requests and reads answers through these interfaces;
// the transport (libcurl on Linux) lives in its own library, so no transport header reaches the
// core. Every call makes its own client and drops it afterwards.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace quorlet {

struct HttpHeader {
  std::string name;
  std::string value;
};

enum class HttpMethod { Get, Post };

// Takes a response body piece by piece, for bodies too large to hold or whose arrival is shown
// as it happens. Either function returning false stops the transfer; the call then fails.
struct HttpBodySink {
  // Once the headers are in: the status and the announced body length, if any.
  std::function<bool(int status, std::optional<std::uint64_t> length)> start;
  // Each piece of the body, in order.
  std::function<bool(std::string_view piece)> piece;
};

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
  // As send, but the body goes to `sink` as it arrives and the response's body stays empty.
  // This form hands the whole body over at once; transports that can stream do better.
  virtual Result<HttpResponse> send_streaming(const HttpRequest& request,
                                              const HttpBodySink& sink) {
    auto response = send(request);
    if (!response) return response;
    if (!sink.start(response->status, response->body.size()) ||
        (!response->body.empty() && !sink.piece(response->body))) {
      return Error{"transfer stopped"};
    }
    return HttpResponse{response->status, ""};
  }
};

class HttpClientFactory {
 public:
  virtual ~HttpClientFactory() = default;
  // A fresh client for one call, or an error when none can be made.
  virtual Result<std::unique_ptr<HttpClient>> make_client() const = 0;
};

}  // namespace quorlet
