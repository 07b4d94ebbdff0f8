#include "ui_server.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "app/bridge/page_policy.h"
#include "app/pages/pages.h"
#include "app/bridge/window_table.h"
#include "core/crypto.h"
#include "httpd/http_server.h"

namespace quorlet::cli {

namespace {

using httpd::HttpRequest;
using httpd::HttpResponse;

constexpr const char* k_token_header = "X-Quorlet-Token";
// A page's message is a command and its arguments; a note or a long transcript fits well.
constexpr std::size_t k_max_message_bytes = 1024 * 1024;
// Pages on this machine send a request at once; anything slower is an attack.
constexpr auto k_request_deadline = std::chrono::seconds(10);
// Every tab is a few connections and an event stream, all from the one loopback address.
constexpr unsigned k_connections_per_address = 64;
// A stream with nothing to say sends a comment this often, which also notices a closed tab.
constexpr auto k_keep_alive = std::chrono::seconds(15);
// The browser asks for this icon unless a page names another; it gets the logo.
constexpr std::string_view k_favicon = "favicon.ico";
constexpr std::string_view k_logo = "quorlet.svg";

std::string random_token() {
  const auto bytes = crypto::random_bytes(32);
  return crypto::base64url_encode(std::string(bytes.begin(), bytes.end()));
}

bool valid_connection_name(const std::string& name) {
  return !name.empty() && name.size() <= 64 &&
         std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

HttpResponse plain(int status, const std::string& text) {
  return {status, "text/plain; charset=utf-8", text + "\n", {}};
}

// The value of one cookie of a Cookie header.
std::optional<std::string> cookie_value(const std::string& header, const std::string& name) {
  std::size_t at = 0;
  while (at < header.size()) {
    auto end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    auto pair = std::string_view(header).substr(at, end - at);
    while (!pair.empty() && pair.front() == ' ')
      pair.remove_prefix(1);
    const auto equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
      return std::string(pair.substr(equals + 1));
    }
    at = end + 1;
  }
  return std::nullopt;
}

// One page's event stream: the messages of its connection as they arrive, a comment now and
// then when there are none.
class EventStream final : public httpd::ResponseStream {
 public:
  EventStream(BrowserWindows& windows, std::string connection)
      : windows_(windows), connection_(std::move(connection)) {}

  const std::string& connection() const { return connection_; }

  // Has the stream say something even with no message waiting.
  void keep_alive() {
    keep_alive_due_ = true;
    wake();
  }

  std::optional<std::string> next() override {
    const auto messages = windows_.take(connection_);
    if (!messages) return std::nullopt;
    // The first piece goes out at once, so that the page learns that its stream is open.
    const bool say_something = keep_alive_due_.exchange(false) || !opened_;
    opened_ = true;
    if (messages->empty()) return say_something ? ": keep-alive\n\n" : "";
    std::string piece;
    for (const auto& message : *messages)
      piece += "data: " + message + "\n\n";
    return piece;
  }

  void closed() override { windows_.disconnect(connection_); }

 private:
  BrowserWindows& windows_;
  std::string connection_;
  std::atomic<bool> keep_alive_due_ = false;
  bool opened_ = false;  // only the server's thread asking next() reads and writes it
};

}  // namespace

struct UiServer::State final : httpd::HttpHandler {
  State(const UiServerOptions& options, BrowserWindows& windows, PageMessageSink sink)
      : options(options), windows(windows), sink(std::move(sink)) {}

  UiServerOptions options;
  BrowserWindows& windows;
  PageMessageSink sink;
  std::unique_ptr<httpd::HttpServer> server;
  int port = 0;
  // Grants everything; printed at start.
  std::string token = random_token();
  // Grants only the pages' files: browsers send cookies to every port of a host, so the cookie
  // must not open the commands to other local servers the same browser visits.
  std::string page_key = random_token();
  std::mutex streams_mutex;
  std::map<std::string, std::weak_ptr<EventStream>> streams;  // by connection
  std::jthread keeper;

  std::string cookie_name() const { return "quorlet_pages_" + std::to_string(port); }

  // The Host header names this server on a loopback name; an Origin, when sent, is this
  // server's own.
  bool addressed_to_us(const HttpRequest& req) const {
    const auto host = req.header("Host");
    // Appended: GCC 12 at -O3 warns falsely (-Wrestrict) on `":" + std::to_string(port)`.
    std::string suffix = ":";
    suffix += std::to_string(port);
    const auto bound =
        options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
    bool ours = false;
    for (const auto& name :
         {std::string("127.0.0.1"), std::string("localhost"), std::string("[::1]"), bound}) {
      if (host == name + suffix) ours = true;
    }
    if (!ours) return false;
    const auto origin = req.optional_header("Origin");
    return !origin || *origin == "http://" + host;
  }

  bool has_token(const std::string& given) const {
    return crypto::equal_in_constant_time(given, token);
  }

  bool may_read_pages(const HttpRequest& req) const {
    if (has_token(req.query_value("token"))) return true;
    const auto cookie = cookie_value(req.header("Cookie"), cookie_name());
    return cookie && crypto::equal_in_constant_time(*cookie, page_key);
  }

  // Everything is decided from the request's head, before any of its body is read: who may
  // ask, and how much a message may be.
  Admission admit(const HttpRequest& req) override {
    if (!addressed_to_us(req)) {
      return {plain(403, "this server answers only its own pages on this machine"), 0};
    }
    if (req.path == "/bridge") {
      if (req.method != "POST") return {plain(405, "the bridge takes POST"), 0};
      if (!has_token(req.header(k_token_header))) return {plain(401, "missing or wrong token"), 0};
      if (!windows.is_connected(req.query_value("connection"))) {
        return {plain(409, "open the event stream of this connection first"), 0};
      }
      return {std::nullopt, k_max_message_bytes};
    }
    if (req.method != "GET") return {plain(405, "pages are read with GET"), 0};
    if (req.path == "/events") {
      if (!has_token(req.query_value("token"))) return {plain(401, "missing or wrong token"), 0};
      return {std::nullopt, 0};
    }
    if (!may_read_pages(req)) return {plain(401, "missing or wrong token"), 0};
    return {std::nullopt, 0};
  }

  HttpResponse handle(const HttpRequest& req) override {
    if (req.path == "/bridge") {
      sink(req.query_value("connection"), req.body);
      return {204, "", "", {}};
    }
    if (req.path == "/events") return open_stream(req);
    return serve_file(req);
  }

  HttpResponse serve_file(const HttpRequest& req) {
    std::string path = req.path.substr(1);
    if (path.empty()) path = "index.html";
    if (path == k_favicon) path = k_logo;
    auto content = read_page(path);
    if (!content) return plain(404, "no page " + path);
    HttpResponse response{200, std::string(app::media_type(path)), std::move(*content), {}};
    response.headers = {{"Content-Security-Policy", app::content_security_policy("", "")},
                        {"X-Content-Type-Options", "nosniff"},
                        {"Referrer-Policy", "no-referrer"},
                        {"Cache-Control", "no-store"}};
    if (has_token(req.query_value("token"))) {
      response.headers.emplace_back(
          "Set-Cookie", cookie_name() + "=" + page_key + "; Path=/; HttpOnly; SameSite=Strict");
    }
    return response;
  }

  std::optional<std::string> read_page(const std::string& path) const {
    if (!options.pages_dir) {
      const auto* page = app::find_page(path);
      if (page == nullptr) return std::nullopt;
      return std::string(page->content);
    }
    std::error_code error;
    const auto root = std::filesystem::weakly_canonical(*options.pages_dir, error);
    const auto file = std::filesystem::weakly_canonical(root / path, error);
    const auto relative = file.lexically_relative(root);
    if (error || relative.empty() || *relative.begin() == "..") return std::nullopt;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  HttpResponse open_stream(const HttpRequest& req) {
    const auto connection = req.query_value("connection");
    auto page = req.query_value("page");
    if (page.empty()) page = "index.html";
    const auto window = std::find_if(app::window_table().begin(), app::window_table().end(),
                                     [&](const app::WindowConfig& w) { return w.page == page; });
    if (!valid_connection_name(connection) || window == app::window_table().end()) {
      return plain(400, "events need a connection name and one of the program's pages");
    }
    auto stream = std::make_shared<EventStream>(windows, connection);
    if (!windows.connect(connection, std::string(window->label), [weak = std::weak_ptr(stream)] {
          if (const auto alive = weak.lock()) alive->wake();
        })) {
      return plain(409, "connection name in use");
    }
    {
      std::lock_guard lock(streams_mutex);
      std::erase_if(streams, [](const auto& entry) { return entry.second.expired(); });
      streams[connection] = stream;
    }
    return {.status = 200,
            .content_type = "text/event-stream",
            .headers = {{"Cache-Control", "no-store"}},
            .stream = std::move(stream)};
  }

  void keep_streams_alive(std::stop_token stop) {
    std::mutex sleep_mutex;
    std::condition_variable_any tick;
    while (!stop.stop_requested()) {
      {
        std::unique_lock sleep_lock(sleep_mutex);
        tick.wait_for(sleep_lock, stop, k_keep_alive, [] { return false; });
      }
      std::lock_guard lock(streams_mutex);
      for (const auto& [connection, weak] : streams) {
        if (const auto stream = weak.lock()) stream->keep_alive();
      }
    }
  }
};

UiServer::UiServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

UiServer::~UiServer() {
  stop();
}

Result<std::unique_ptr<UiServer>> UiServer::start(const UiServerOptions& options,
                                                  BrowserWindows& windows, PageMessageSink sink) {
  auto state = std::make_unique<State>(options, windows, std::move(sink));
  auto server = httpd::HttpServer::start(options.host, options.port, *state,
                                         {.request_deadline = k_request_deadline,
                                          .connections_per_address = k_connections_per_address,
                                          .polling_threads = 2,
                                          .max_connections = 2 * k_connections_per_address,
                                          .log_target = "serve_ui"});
  if (!server) return server.error();
  state->server = std::move(*server);
  state->port = state->server->port();
  state->keeper =
      std::jthread([raw = state.get()](std::stop_token stop) { raw->keep_streams_alive(stop); });
  return std::unique_ptr<UiServer>(new UiServer(std::move(state)));
}

int UiServer::port() const {
  return state_->port;
}

std::string UiServer::main_page_url() const {
  const auto& host = state_->options.host;
  const auto shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return "http://" + shown + ":" + std::to_string(state_->port) +
         "/index.html?token=" + state_->token;
}

void UiServer::stop() {
  if (!state_->server) return;
  state_->windows.close_all();
  state_->keeper = {};
  state_->server.reset();
}

Result<UiServerOptions> parse_listen_address(const std::string& text) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return Error{"--listen wants HOST:PORT, got " + text};
  std::string host = text.substr(0, colon);
  const std::string port = text.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (host == "localhost") host = "127.0.0.1";
  if (host != "::1" &&
      !(host.starts_with("127.") && std::count(host.begin(), host.end(), '.') == 3 &&
        host.find_first_not_of("0123456789.") == std::string::npos)) {
    return Error{"serve-ui listens on this machine only (127.0.0.1 or [::1]), not " + host};
  }
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) > 65535) {
    return Error{"--listen wants HOST:PORT, got " + text};
  }
  return UiServerOptions{host, std::stoi(port), std::nullopt};
}

}  // namespace quorlet::cli
