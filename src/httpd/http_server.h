#pragma once

// The listening side of every program here, on libmicrohttpd. Connections are served either
// by a thread each, for handlers that take their time, or by a few threads that poll them all,
// for handlers that answer at once; either way a client that sends slowly holds up nobody
// else: the headers and body of each request must arrive within a deadline, and one client
// address may hold only so many connections. A body is kept only when its declared length is
// within the handler's limit (and within what the server keeps for all requests together); a
// longer one is refused with 413 (503) without keeping any of it, and bodies without a length
// or compressed are refused at once. An answer may be a stream that goes on for as long as it
// has something to say (server-sent events); a polled server lets it sleep without a thread.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.h"
#include "httpd/open_file.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace quorlet::httpd {

struct CaseInsensitiveLess {
  bool operator()(std::string_view a, std::string_view b) const;
  static bool equal(std::string_view a, std::string_view b);
  using is_transparent = void;
};

struct HttpRequest {
  std::string method;
  std::string path;            // without the query
  std::string client_address;  // the peer's IP address in text form
  std::map<std::string, std::string, CaseInsensitiveLess> headers;
  std::map<std::string, std::string> query;
  std::string body;
  std::string target = {};  // the request line's path and query as sent, nothing decoded

  // The header's value, or "" when the request has none.
  std::string header(std::string_view name) const;
  std::optional<std::string> optional_header(std::string_view name) const;
  // The query value, or "" when the request has none.
  std::string query_value(const std::string& name) const;
};

// The body of an answer that is written as it comes. The server asks for the next piece
// whenever the client has taken the last one; a stream with nothing ready lets its connection
// sleep until wake() is called, which on a polled server holds no thread meanwhile.
class ResponseStream {
 public:
  virtual ~ResponseStream() = default;
  // The next piece to send; "" when nothing is ready yet; none when the stream is over.
  virtual std::optional<std::string> next() = 0;
  // Called once when the connection ends, by the client or by the server stopping.
  virtual void closed() {}

  // Has next() asked again soon; any thread may call it, at any time.
  void wake();

 private:
  friend struct HttpServerCallbacks;
  friend class HttpServer;

  std::mutex mutex_;
  MHD_Connection* connection_ = nullptr;  // none once the connection ended
  bool asleep_ = false;
  bool woken_ = false;     // since next() was last asked
  bool stopping_ = false;  // the server ends every stream
};

struct HttpResponse {
  int status = 200;
  std::string content_type = {};  // empty: no Content-Type header
  std::string body = {};
  std::vector<std::pair<std::string, std::string>> headers = {};
  std::optional<OpenFile> file = std::nullopt;  // sent in place of the body
  // When set, the body comes from here instead (a polled server only).
  std::shared_ptr<ResponseStream> stream = {};
};

// The fields of an application/x-www-form-urlencoded body; the first of repeated names wins.
std::map<std::string, std::string> form_fields(std::string_view body);

// "25 MB", "64 KB": how the size limits are named in refusals.
std::string describe_size(std::size_t bytes);

class HttpHandler {
 public:
  // What is known of a request once its headers are in: either its answer (it is refused and
  // its body never read) or the largest body it may have.
  struct Admission {
    std::optional<HttpResponse> refusal;
    std::size_t body_limit = 0;
  };

  virtual ~HttpHandler() = default;
  virtual Admission admit(const HttpRequest& head) = 0;
  // The request with its whole body.
  virtual HttpResponse handle(const HttpRequest& request) = 0;
  // The request's answer was sent, or its connection ended first.
  virtual void completed(const HttpRequest&) {}
};

struct HttpServerOptions {
  std::chrono::seconds request_deadline{60};
  unsigned connections_per_address = 16;
  // 0: a thread per connection. Otherwise this many threads poll every connection, and the
  // handler must answer at once; only such a server sends streams.
  unsigned polling_threads = 0;
  // All connections together; each costs a thread when there are no polling threads.
  unsigned max_connections = 512;
  // The log target of the server's records: one line per request (the path without its
  // query, which may carry secrets) and the library's complaints.
  std::string log_target = "http";
};

class HttpServer {
 public:
  // Listens on host (a name or an address) and port (0: one the system picks). The handler
  // must outlive the server.
  static Result<std::unique_ptr<HttpServer>> start(const std::string& host, int port,
                                                   HttpHandler& handler,
                                                   const HttpServerOptions& options);
  // Ends the streams, stops listening and waits for the requests in progress.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return port_; }

 private:
  struct Connection {
    std::uintptr_t socket;
    std::string address;
    std::chrono::steady_clock::time_point request_started;
    bool handling = false;  // the request is whole and being answered: its deadline is over
    bool cut = false;
  };

  HttpServer(HttpHandler& handler, const HttpServerOptions& options);
  // False when the bodies being received already take the server's whole budget.
  bool reserve_body(std::size_t bytes);
  void connection_started(MHD_Connection* connection);
  void connection_closed(MHD_Connection* connection);
  void request_handling(MHD_Connection* connection);
  void request_completed(MHD_Connection* connection);
  void cut_late_requests(std::stop_token stop);
  void stream_started(const std::shared_ptr<ResponseStream>& stream, MHD_Connection* connection);
  void stream_ended(ResponseStream& stream);

  friend struct HttpServerCallbacks;

  HttpHandler& handler_;
  HttpServerOptions options_;
  MHD_Daemon* daemon_ = nullptr;
  int port_ = 0;
  std::atomic<std::size_t> buffered_bytes_ = 0;
  std::mutex connections_mutex_;
  std::unordered_map<MHD_Connection*, Connection> connections_;
  std::mutex streams_mutex_;
  std::set<std::shared_ptr<ResponseStream>> streams_;
  std::jthread deadline_keeper_;
};

}  // namespace quorlet::httpd
