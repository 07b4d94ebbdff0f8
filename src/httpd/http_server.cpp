#include "httpd/http_server.h"

#include <microhttpd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/log.h"
#include "core/log_text.h"
#include "httpd/sockets.h"

namespace quorlet::httpd {

namespace {

using Clock = std::chrono::steady_clock;

// Headers live in the connection's own memory; no client of this server needs more.
constexpr std::size_t k_connection_memory = 32 * 1024;
// Request bodies kept at one time, all connections together (ten full recordings).
constexpr std::size_t k_max_buffered_bytes = 256 * 1024 * 1024;

struct PendingRequest {
  HttpRequest request;
  Clock::time_point started;
  // The answer once the body is over, which is thrown away as it comes.
  std::optional<HttpResponse> refusal_after_body = {};
  std::size_t reserved_bytes = 0;  // of the server's budget for bodies
  bool admitted = false;           // the head is in and was judged
};

// A stream being sent: the piece it gave last, as far as the library has taken it.
struct StreamReader {
  HttpServer* server;
  std::shared_ptr<ResponseStream> stream;
  std::string unsent;
  std::size_t sent;
};

// The most the library takes of a stream at once.
constexpr std::size_t k_stream_piece = 16 * 1024;

template <class Map>
MHD_Result collect_value(void* cls, MHD_ValueKind, const char* key, const char* value) {
  static_cast<Map*>(cls)->emplace(key, value ? value : "");
  return MHD_YES;
}

HttpRequest request_head(MHD_Connection* connection, const char* url, const char* method) {
  HttpRequest request{method, url, "", {}, {}, {}};
  MHD_get_connection_values(connection, MHD_HEADER_KIND, collect_value<decltype(request.headers)>,
                            &request.headers);
  MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND,
                            collect_value<decltype(request.query)>, &request.query);
  if (const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
    request.client_address = address_text(info->client_addr);
  }
  return request;
}

HttpResponse text_response(int status, std::string message) {
  return {status, "text/plain; charset=utf-8", std::move(message), {}};
}

HttpResponse too_large(std::size_t limit) {
  return text_response(413, "request body larger than " + describe_size(limit));
}

// Compressed bodies would grow past any limit only after they were read, and chunked ones have
// no length to check first; no client of this server sends either.
std::optional<HttpResponse> encoding_refusal(const HttpRequest& head) {
  if (head.optional_header(MHD_HTTP_HEADER_TRANSFER_ENCODING)) {
    return text_response(411, "a request body needs a Content-Length header");
  }
  if (const auto encoding = head.optional_header(MHD_HTTP_HEADER_CONTENT_ENCODING);
      encoding && !CaseInsensitiveLess::equal(*encoding, "identity")) {
    return text_response(415, "compressed request bodies are not accepted");
  }
  return std::nullopt;
}

// No header means no body; a length the library took but this cannot read counts as too long.
std::size_t declared_length(const HttpRequest& head) {
  const auto text = head.optional_header(MHD_HTTP_HEADER_CONTENT_LENGTH);
  if (!text) return 0;
  std::size_t length = 0;
  const char* const last = text->data() + text->size();
  const auto [end, error] = std::from_chars(text->data(), last, length);
  return error == std::errc() && end == last ? length : std::numeric_limits<std::size_t>::max();
}

// Form fields: "+" stands for a space before the percent escapes are undone. (The library
// does the same for query values, and leaves a "+" in the path alone.)
std::size_t unescape_form_text(char* text) {
  std::replace(text, text + std::char_traits<char>::length(text), '+', ' ');
  return MHD_http_unescape(text);
}

}  // namespace

// Bridges the library's C callbacks to the server object.
struct HttpServerCallbacks {
  static MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url,
                               const char* method, const char*, const char* upload_data,
                               size_t* upload_data_size, void** request_state) {
    auto& server = *static_cast<HttpServer*>(cls);
    auto* pending = static_cast<PendingRequest*>(*request_state);
    if (pending == nullptr || !pending->admitted) {
      if (pending == nullptr) *request_state = pending = new PendingRequest{{}, Clock::now()};
      std::string target = std::move(pending->request.target);
      pending->request = request_head(connection, url, method);
      pending->request.target = std::move(target);
      pending->admitted = true;
      auto admission = server.handler_.admit(pending->request);
      if (!admission.refusal) admission.refusal = encoding_refusal(pending->request);
      if (admission.refusal)
        return answer(server, connection, *pending, std::move(*admission.refusal));
      const std::size_t length = declared_length(pending->request);
      std::optional<HttpResponse> refusal;
      if (length > admission.body_limit) {
        refusal = too_large(admission.body_limit);
      } else if (!server.reserve_body(length)) {
        refusal = text_response(503, "the server is busy; try again in a moment");
        refusal->headers.emplace_back("Retry-After", "5");
      } else {
        pending->reserved_bytes = length;
        return MHD_YES;
      }
      // A client that waits for "100 Continue" reads the refusal before it sends anything;
      // others send the whole body before they read, so it is let through and dropped.
      if (pending->request.optional_header(MHD_HTTP_HEADER_EXPECT)) {
        return answer(server, connection, *pending, std::move(*refusal));
      }
      pending->refusal_after_body = std::move(refusal);
      return MHD_YES;
    }
    if (*upload_data_size != 0) {
      if (!pending->refusal_after_body)
        pending->request.body.append(upload_data, *upload_data_size);
      *upload_data_size = 0;
      return MHD_YES;
    }
    if (pending->refusal_after_body) {
      return answer(server, connection, *pending, std::move(*pending->refusal_after_body));
    }
    server.request_handling(connection);
    return answer(server, connection, *pending, server.handler_.handle(pending->request));
  }

  static MHD_Result answer(HttpServer& server, MHD_Connection* connection,
                           const PendingRequest& pending, HttpResponse answer) {
    MHD_Response* response = nullptr;
    if (answer.file) {
      // The library closes the descriptor with the response.
      response = MHD_create_response_from_fd64(answer.file->size(), answer.file->descriptor());
      if (response != nullptr) answer.file->release();
    } else if (answer.stream && server.options_.polling_threads > 0) {
      auto reader = std::make_unique<StreamReader>(&server, answer.stream, std::string(), 0);
      response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, k_stream_piece, &read_stream,
                                                   reader.get(), &free_stream_reader);
      if (response != nullptr) {
        reader.release();  // the response frees it
        server.stream_started(answer.stream, connection);
      }
    } else {
      response = MHD_create_response_from_buffer(
          answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
    }
    if (response == nullptr) return MHD_NO;
    if (!answer.content_type.empty()) {
      MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.content_type.c_str());
    }
    for (const auto& [name, value] : answer.headers) {
      MHD_add_response_header(response, name.c_str(), value.c_str());
    }
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    MHD_destroy_response(response);
    // The path only: queries may carry sign-in parameters.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pending.started);
    log::info(server.options_.log_target, "{} {} {} {}ms", log::escaped(pending.request.method),
              log::escaped(pending.request.path), answer.status, elapsed.count());
    return queued;
  }

  // Hands the stream's pieces to the library, and lets the connection sleep (taken off the
  // polling threads) while the stream has nothing to say.
  static ssize_t read_stream(void* cls, std::uint64_t, char* buffer, size_t room) {
    auto& reader = *static_cast<StreamReader*>(cls);
    ResponseStream& stream = *reader.stream;
    if (reader.unsent.empty()) {
      {
        std::lock_guard lock(stream.mutex_);
        if (stream.stopping_) return MHD_CONTENT_READER_END_OF_STREAM;
        stream.woken_ = false;
      }
      // Without the lock: next() may take the stream's source's own lock, under which
      // wake() is called.
      auto piece = stream.next();
      if (!piece) return MHD_CONTENT_READER_END_OF_STREAM;
      if (piece->empty()) {
        std::lock_guard lock(stream.mutex_);
        if (stream.stopping_) return MHD_CONTENT_READER_END_OF_STREAM;
        // A wake that came while next() ran is not lost: the library asks again.
        if (!stream.woken_ && stream.connection_ != nullptr) {
          stream.asleep_ = true;
          MHD_suspend_connection(stream.connection_);
        }
        return 0;
      }
      reader.unsent = std::move(*piece);
      reader.sent = 0;
    }
    const std::size_t size = std::min(room, reader.unsent.size() - reader.sent);
    std::memcpy(buffer, reader.unsent.data() + reader.sent, size);
    reader.sent += size;
    if (reader.sent == reader.unsent.size()) reader.unsent.clear();
    return static_cast<ssize_t>(size);
  }

  static void free_stream_reader(void* cls) {
    auto* reader = static_cast<StreamReader*>(cls);
    reader->server->stream_ended(*reader->stream);
    delete reader;
  }

  static void on_completed(void* cls, MHD_Connection* connection, void** request_state,
                           MHD_RequestTerminationCode) {
    auto& server = *static_cast<HttpServer*>(cls);
    const auto* pending = static_cast<PendingRequest*>(*request_state);
    if (pending != nullptr) {
      server.buffered_bytes_ -= pending->reserved_bytes;
      if (pending->admitted) server.handler_.completed(pending->request);
    }
    delete pending;
    *request_state = nullptr;
    server.request_completed(connection);
  }

  static void on_connection(void* cls, MHD_Connection* connection, void**,
                            MHD_ConnectionNotificationCode code) {
    auto& server = *static_cast<HttpServer*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      server.connection_started(connection);
    } else {
      server.connection_closed(connection);
    }
  }

  // The library's first word of a request: its target, before anything is decoded.
  static void* on_request_line(void*, const char* target, MHD_Connection*) {
    auto* pending = new PendingRequest{{}, Clock::now()};
    pending->request.target = target;
    return pending;
  }

  static void on_library_message(void* cls, const char* format, va_list arguments) {
    char message[512];
    std::vsnprintf(message, sizeof message, format, arguments);
    std::string text(message);
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
    // The library's messages quote what clients sent.
    log::warn(static_cast<HttpServer*>(cls)->options_.log_target, "http: {}", log::escaped(text));
  }
};

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

bool CaseInsensitiveLess::equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

std::string HttpRequest::header(std::string_view name) const {
  return optional_header(name).value_or("");
}

std::string HttpRequest::query_value(const std::string& name) const {
  const auto found = query.find(name);
  return found == query.end() ? std::string() : found->second;
}

std::optional<std::string> HttpRequest::optional_header(std::string_view name) const {
  const auto found = headers.find(name);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

std::map<std::string, std::string> form_fields(std::string_view body) {
  std::map<std::string, std::string> fields;
  while (!body.empty()) {
    const auto amp = body.find('&');
    std::string piece(body.substr(0, amp));
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (piece.empty()) continue;
    const auto equals = piece.find('=');
    std::string name = piece.substr(0, equals);
    std::string value = equals == std::string::npos ? "" : piece.substr(equals + 1);
    name.resize(unescape_form_text(name.data()));
    value.resize(unescape_form_text(value.data()));
    fields.emplace(std::move(name), std::move(value));
  }
  return fields;
}

std::string describe_size(std::size_t bytes) {
  constexpr std::size_t k_kb = 1024;
  constexpr std::size_t k_mb = 1024 * k_kb;
  if (bytes >= k_mb && bytes % k_mb == 0) return std::to_string(bytes / k_mb) + " MB";
  if (bytes >= k_kb && bytes % k_kb == 0) return std::to_string(bytes / k_kb) + " KB";
  return std::to_string(bytes) + " bytes";
}

HttpServer::HttpServer(HttpHandler& handler, const HttpServerOptions& options)
    : handler_(handler), options_(options) {}

Result<std::unique_ptr<HttpServer>> HttpServer::start(const std::string& host, int port,
                                                      HttpHandler& handler,
                                                      const HttpServerOptions& options) {
  const auto address = resolve_listen_address(host, port);
  if (!address) return address.error();

  std::unique_ptr<HttpServer> server(new HttpServer(handler, options));
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ERROR_LOG;
  if (options.polling_threads == 0) {
    flags |= MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL;
  } else {
    // Streams sleep off the polling threads, which must see at once that one woke.
    flags |= MHD_USE_AUTO | MHD_ALLOW_SUSPEND_RESUME;
  }
  if (address->ipv6) flags |= MHD_USE_IPv6;
  const auto timeout = static_cast<unsigned>(options.request_deadline.count());
  // One polling thread is the library's own; a pool of one is refused.
  const unsigned pool = options.polling_threads > 1 ? options.polling_threads : 0;
  server->daemon_ = MHD_start_daemon(
      flags, static_cast<std::uint16_t>(port), nullptr, nullptr, &HttpServerCallbacks::on_request,
      server.get(),
      // First, so that the library's messages about the other options come here too.
      MHD_OPTION_EXTERNAL_LOGGER, &HttpServerCallbacks::on_library_message, server.get(),
      MHD_OPTION_SOCK_ADDR, address->address(), MHD_OPTION_CONNECTION_TIMEOUT, timeout,
      MHD_OPTION_CONNECTION_LIMIT, options.max_connections, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
      options.connections_per_address, MHD_OPTION_CONNECTION_MEMORY_LIMIT, k_connection_memory,
      MHD_OPTION_THREAD_POOL_SIZE, pool, MHD_OPTION_NOTIFY_COMPLETED,
      &HttpServerCallbacks::on_completed, server.get(), MHD_OPTION_NOTIFY_CONNECTION,
      &HttpServerCallbacks::on_connection, server.get(), MHD_OPTION_URI_LOG_CALLBACK,
      &HttpServerCallbacks::on_request_line, nullptr, MHD_OPTION_END);
  if (server->daemon_ == nullptr) {
    return Error{"cannot listen on " + host + ":" + std::to_string(port)};
  }
  if (const auto* info = MHD_get_daemon_info(server->daemon_, MHD_DAEMON_INFO_BIND_PORT)) {
    server->port_ = info->port;
  }
  server->deadline_keeper_ =
      std::jthread([raw = server.get()](std::stop_token stop) { raw->cut_late_requests(stop); });
  return server;
}

// The library refuses to stop with a connection asleep: every stream ends, and the sleeping
// ones are woken to say so.
HttpServer::~HttpServer() {
  if (daemon_ == nullptr) return;
  {
    std::lock_guard lock(streams_mutex_);
    for (const auto& stream : streams_) {
      std::lock_guard stream_lock(stream->mutex_);
      stream->stopping_ = true;
      if (stream->asleep_ && stream->connection_ != nullptr) {
        stream->asleep_ = false;
        MHD_resume_connection(stream->connection_);
      }
    }
  }
  MHD_stop_daemon(daemon_);
}

void HttpServer::stream_started(const std::shared_ptr<ResponseStream>& stream,
                                MHD_Connection* connection) {
  {
    std::lock_guard lock(stream->mutex_);
    stream->connection_ = connection;
  }
  std::lock_guard lock(streams_mutex_);
  streams_.insert(stream);
}

void HttpServer::stream_ended(ResponseStream& stream) {
  {
    std::lock_guard lock(stream.mutex_);
    stream.connection_ = nullptr;
    stream.asleep_ = false;
  }
  stream.closed();
  std::lock_guard lock(streams_mutex_);
  std::erase_if(streams_, [&stream](const auto& kept) { return kept.get() == &stream; });
}

void ResponseStream::wake() {
  std::lock_guard lock(mutex_);
  woken_ = true;
  if (asleep_ && connection_ != nullptr) {
    asleep_ = false;
    MHD_resume_connection(connection_);
  }
}

bool HttpServer::reserve_body(std::size_t bytes) {
  if (buffered_bytes_.fetch_add(bytes) + bytes <= k_max_buffered_bytes) return true;
  buffered_bytes_ -= bytes;
  return false;
}

void HttpServer::connection_started(MHD_Connection* connection) {
  const auto* socket = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  const auto* peer = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  std::lock_guard lock(connections_mutex_);
  connections_.emplace(connection,
                       Connection{socket ? static_cast<std::uintptr_t>(socket->connect_fd)
                                         : static_cast<std::uintptr_t>(MHD_INVALID_SOCKET),
                                  peer ? address_text(peer->client_addr) : "", Clock::now()});
}

// The library calls this before it closes the socket, so under the lock the descriptor of
// every connection in the table is still that connection's.
void HttpServer::connection_closed(MHD_Connection* connection) {
  std::lock_guard lock(connections_mutex_);
  connections_.erase(connection);
}

void HttpServer::request_handling(MHD_Connection* connection) {
  std::lock_guard lock(connections_mutex_);
  if (const auto found = connections_.find(connection); found != connections_.end()) {
    found->second.handling = true;
  }
}

// The next request on the connection has its own deadline, counted from now.
void HttpServer::request_completed(MHD_Connection* connection) {
  std::lock_guard lock(connections_mutex_);
  if (const auto found = connections_.find(connection); found != connections_.end()) {
    found->second.handling = false;
    found->second.request_started = Clock::now();
  }
}

void HttpServer::cut_late_requests(std::stop_token stop) {
  std::mutex sleep_mutex;
  std::condition_variable_any tick;
  while (!stop.stop_requested()) {
    {
      std::unique_lock sleep_lock(sleep_mutex);
      tick.wait_for(sleep_lock, stop, std::chrono::milliseconds(250), [] { return false; });
    }
    const auto now = Clock::now();
    std::lock_guard lock(connections_mutex_);
    for (auto& [connection, state] : connections_) {
      if (state.handling || state.cut ||
          state.socket == static_cast<std::uintptr_t>(MHD_INVALID_SOCKET) ||
          now - state.request_started < options_.request_deadline) {
        continue;
      }
      shut_down(state.socket);
      state.cut = true;
      log::info(options_.log_target, "closed a connection from {}: no whole request within {} s",
                state.address, options_.request_deadline.count());
    }
  }
}

}  // namespace quorlet::httpd
