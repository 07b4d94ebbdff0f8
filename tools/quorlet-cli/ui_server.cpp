#include "ui_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/bridge/page_policy.h"
#include "app/bridge/pages.h"
#include "app/bridge/window_table.h"
#include "core/crypto.h"

namespace quorlet::cli {

namespace {

constexpr const char* k_token_header = "X-Quorlet-Token";
// Event streams and kept-alive connections each hold a thread.
constexpr std::size_t k_threads = 32;
// A stream with nothing to say sends a comment this often, which also notices a closed tab.
constexpr auto k_keep_alive = std::chrono::seconds(15);

std::string random_token() {
  const auto bytes = crypto::random_bytes(32);
  return crypto::base64url_encode(std::string(bytes.begin(), bytes.end()));
}

bool valid_connection_name(const std::string& name) {
  return !name.empty() && name.size() <= 64 &&
         std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

void refuse(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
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

}  // namespace

struct UiServer::State {
  UiServerOptions options;
  BrowserWindows& windows;
  PageMessageSink sink;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  // Grants everything; printed at start.
  std::string token = random_token();
  // Grants only the pages' files: browsers send cookies to every port of a host, so the cookie
  // must not open the commands to other local servers the same browser visits.
  std::string page_key = random_token();

  std::string cookie_name() const { return "quorlet_pages_" + std::to_string(port); }

  // The Host header names this server on a loopback name; an Origin, when sent, is this
  // server's own.
  bool addressed_to_us(const httplib::Request& req) const {
    const auto host = req.get_header_value("Host");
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
    return !req.has_header("Origin") || req.get_header_value("Origin") == "http://" + host;
  }

  bool has_token(const std::string& given) const {
    return crypto::equal_in_constant_time(given, token);
  }

  void serve_file(const httplib::Request& req, httplib::Response& res) {
    const bool by_token = req.has_param("token") && has_token(req.get_param_value("token"));
    const auto cookie = cookie_value(req.get_header_value("Cookie"), cookie_name());
    if (!by_token && !(cookie && crypto::equal_in_constant_time(*cookie, page_key))) {
      return refuse(res, 401, "missing or wrong token");
    }
    std::string path = req.path.substr(1);
    if (path.empty()) path = "index.html";
    auto content = read_page(path);
    if (!content) return refuse(res, 404, "no page " + path);
    res.status = 200;
    res.set_header("Content-Security-Policy", app::content_security_policy("", ""));
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
    if (by_token) {
      res.set_header("Set-Cookie",
                     cookie_name() + "=" + page_key + "; Path=/; HttpOnly; SameSite=Strict");
    }
    res.set_content(std::move(*content), std::string(app::media_type(path)));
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

  void open_stream(const httplib::Request& req, httplib::Response& res) {
    if (!has_token(req.get_param_value("token"))) return refuse(res, 401, "missing or wrong token");
    const auto connection = req.get_param_value("connection");
    auto page = req.get_param_value("page");
    if (page.empty()) page = "index.html";
    const auto window = std::find_if(app::window_table().begin(), app::window_table().end(),
                                     [&](const app::WindowConfig& w) { return w.page == page; });
    if (!valid_connection_name(connection) || window == app::window_table().end()) {
      return refuse(res, 400, "events need a connection name and one of the program's pages");
    }
    if (!windows.connect(connection, std::string(window->label))) {
      return refuse(res, 409, "connection name in use");
    }
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, connection](std::size_t, httplib::DataSink& out) {
          const auto messages = windows.take(connection, k_keep_alive);
          if (!messages) return false;
          std::string chunk = messages->empty() ? ": keep-alive\n\n" : "";
          for (const auto& message : *messages)
            chunk += "data: " + message + "\n\n";
          return out.write(chunk.data(), chunk.size());
        },
        [this, connection](bool) { windows.disconnect(connection); });
  }

  void receive_message(const httplib::Request& req, httplib::Response& res) {
    if (!has_token(req.get_header_value(k_token_header))) {
      return refuse(res, 401, "missing or wrong token");
    }
    const auto connection = req.get_param_value("connection");
    if (!windows.is_connected(connection)) {
      return refuse(res, 409, "open the event stream of this connection first");
    }
    sink(connection, req.body);
    res.status = 204;
  }
};

UiServer::UiServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

UiServer::~UiServer() {
  stop();
}

Result<std::unique_ptr<UiServer>> UiServer::start(const UiServerOptions& options,
                                                  BrowserWindows& windows, PageMessageSink sink) {
  auto state = std::unique_ptr<State>(new State{options, windows, std::move(sink), {}, {}, 0});
  State& s = *state;
  s.server.new_task_queue = [] { return new httplib::ThreadPool(k_threads); };
  s.server.set_payload_max_length(16 * 1024 * 1024);
  s.server.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
    if (!s.addressed_to_us(req)) {
      refuse(res, 403, "this server answers only its own pages on this machine");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  s.server.Get("/events", [&s](const httplib::Request& req, httplib::Response& res) {
    s.open_stream(req, res);
  });
  s.server.Post("/bridge", [&s](const httplib::Request& req, httplib::Response& res) {
    s.receive_message(req, res);
  });
  s.server.Get(
      ".*", [&s](const httplib::Request& req, httplib::Response& res) { s.serve_file(req, res); });

  errno = 0;
  s.port = options.port == 0
               ? s.server.bind_to_any_port(options.host)
               : (s.server.bind_to_port(options.host, options.port) ? options.port : -1);
  if (s.port < 0) {
    const int error = errno;
    return Error{"cannot listen on " + options.host + ":" + std::to_string(options.port) +
                 (error != 0 ? std::string(": ") + std::strerror(error) : std::string())};
  }
  s.thread = std::thread([&s] { s.server.listen_after_bind(); });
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
  if (!state_->thread.joinable()) return;
  state_->windows.close_all();
  state_->server.stop();
  state_->thread.join();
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
