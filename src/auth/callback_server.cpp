/*
 * Runs a small HTTP listener on the loopback interface and passes the authorization code from a
 * request's query to the thread that waits for it. The server calls State as its handler: each
 * handled request gets the same page, and once a request is completed its target is searched for a
 * code, which is stored under the mutex and announced. wait_for_code sleeps on that announcement
 * and then shuts the listener down, so one object serves one sign-in.
 */
#include "auth/callback_server.h"

#include <condition_variable>
#include <mutex>

#include "httpd/http_server.h"

namespace quorlet::auth {

const std::string_view k_callback_page =
    "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body style='font-family:sans-serif;"
    "text-align:center;padding:60px;background:#0d0d14;color:white'><h2 style='color:#4de8a0'>"
    "&#10003; Signed in!</h2><p style='opacity:0.6'>You can close this tab and return to "
    "Quorlet.</p><script>setTimeout(()=>window.close(),1200)</script></body></html>";

// Walks the query piece by piece between "&" signs. "/?state=a&code=x&code=y" gives "x", while
// "codes=x" does not match. A bare "code" without "=" gives an empty string, which still counts as
// found.
std::optional<std::string> authorization_code(std::string_view request_target) {
  const auto question = request_target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = request_target.substr(question + 1);
  while (true) {
    const auto amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    const auto equals = piece.find('=');
    if (piece.substr(0, equals) == "code") {
      return std::string(equals == std::string_view::npos ? std::string_view{}
                                                          : piece.substr(equals + 1));
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

namespace {

// One request per connection: no kept-alive connection outlives the sign-in.
httpd::HttpResponse callback_page() {
  return {200, "text/html; charset=utf-8", std::string(k_callback_page), {{"Connection", "close"}}};
}

}  // namespace

// A browser's redirect has no body: none is taken.
struct CallbackServer::State final : httpd::HttpHandler {
  // Kept apart from the server so that port() can still answer after wait_for_code has destroyed
  // it.
  int port = 0;
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::string> code;
  // Last, so that it stops before what its threads use is gone.
  std::unique_ptr<httpd::HttpServer> server;

  Admission admit(const httpd::HttpRequest&) override { return {std::nullopt, 0}; }

  httpd::HttpResponse handle(const httpd::HttpRequest&) override { return callback_page(); }

  // Only once the page is sent: the listener stops when a code has come.
  void completed(const httpd::HttpRequest& request) override {
    // Requests without a code, such as a browser asking for an icon, leave the waiter asleep.
    if (auto found = authorization_code(request.target)) {
      std::lock_guard lock(mutex);
      // The first code wins; a repeated redirect does not replace it.
      if (!code) code = std::move(found);
      changed.notify_all();
    }
  }
};

CallbackServer::CallbackServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here because State is incomplete in the header, and the unique_ptr needs the full type
// to delete it.
CallbackServer::~CallbackServer() = default;

int CallbackServer::port() const {
  return state_->port;
}

Result<std::unique_ptr<CallbackServer>> CallbackServer::listen() {
  // The server holds a reference to the State, so it lives on the heap: handing its pointer to the
  // CallbackServer does not move it.
  auto state = std::make_unique<State>();
  // A browser's few requests on one connection each; anything slow is not a browser.
  auto server = httpd::HttpServer::start("127.0.0.1", 0, *state,
                                         {.request_deadline = std::chrono::seconds(10),
                                          .connections_per_address = 8,
                                          .polling_threads = 1,
                                          .max_connections = 16,
                                          .log_target = "auth"});
  if (!server) return server.error();
  // Requests may already be arriving at this point; the handler methods touch neither `server` nor
  // `port`, so setting them now does not race with those.
  state->server = std::move(*server);
  state->port = state->server->port();
  return std::unique_ptr<CallbackServer>(new CallbackServer(std::move(state)));
}

Result<std::string> CallbackServer::wait_for_code(std::chrono::milliseconds limit) {
  State& s = *state_;
  std::optional<std::string> code;
  {
    std::unique_lock lock(s.mutex);
    // The predicate is tested first, so a code that came before the call returns without waiting.
    s.changed.wait_for(lock, limit, [&s] { return s.code.has_value(); });
    code = s.code;
  }
  // Done after the lock is released: a server thread inside completed() needs the mutex to finish,
  // and stopping while holding it could block both sides.
  s.server.reset();
  if (code) return *code;
  return Error{"OAuth callback timed out"};
}

}  // namespace quorlet::auth
