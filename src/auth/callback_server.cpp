#include "auth/callback_server.h"

#include <httplib.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace quorlet::auth {

const std::string_view k_callback_page =
    "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body style='font-family:sans-serif;"
    "text-align:center;padding:60px;background:#0d0d14;color:white'><h2 style='color:#4de8a0'>"
    "&#10003; Signed in!</h2><p style='opacity:0.6'>You can close this tab and return to "
    "Quorlet.</p><script>setTimeout(()=>window.close(),1200)</script></body></html>";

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

struct CallbackServer::State {
  httplib::Server server;
  int port = 0;
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::string> code;
  bool listener_ended = false;
  bool served = false;
};

CallbackServer::CallbackServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

CallbackServer::~CallbackServer() {
  // The bound socket is only released by a listener that stops.
  if (!state_->served) (void)wait_for_code(std::chrono::milliseconds(0));
}

int CallbackServer::port() const {
  return state_->port;
}

Result<std::unique_ptr<CallbackServer>> CallbackServer::listen() {
  auto state = std::make_unique<State>();
  State& s = *state;
  // One request at a time, and no kept-alive connection holding the only worker.
  s.server.new_task_queue = [] { return new httplib::ThreadPool(1); };
  s.server.set_keep_alive_max_count(1);
  s.server.set_pre_routing_handler(
      [&s](const httplib::Request& request, httplib::Response& response) {
        response.status = 200;
        response.set_content(std::string(k_callback_page), "text/html; charset=utf-8");
        if (auto code = authorization_code(request.target)) {
          std::lock_guard lock(s.mutex);
          if (!s.code) s.code = std::move(code);
          s.changed.notify_all();
        }
        return httplib::Server::HandlerResponse::Handled;
      });
  errno = 0;
  s.port = s.server.bind_to_any_port("127.0.0.1");
  if (s.port < 0) {
    const int error = errno;
    return Error{error != 0 ? std::string(std::strerror(error))
                            : std::string("cannot listen on 127.0.0.1")};
  }
  return std::unique_ptr<CallbackServer>(new CallbackServer(std::move(state)));
}

Result<std::string> CallbackServer::wait_for_code(std::chrono::milliseconds limit) {
  State& s = *state_;
  s.served = true;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::thread listener([&s] {
    s.server.listen_after_bind();
    std::lock_guard lock(s.mutex);
    s.listener_ended = true;
    s.changed.notify_all();
  });

  std::unique_lock lock(s.mutex);
  s.changed.wait_until(lock, deadline, [&s] { return s.code || s.listener_ended; });
  const std::optional<std::string> code = s.code;
  const bool ended_by_itself = s.listener_ended;
  // A stop that comes before the listener has started is lost, so it waits until the listener
  // runs; a second one while the listener winds down would find the socket already closed (on
  // Windows that takes a while). A page that is being sent is finished first.
  bool stopped = false;
  while (!s.listener_ended) {
    lock.unlock();
    if (!stopped && s.server.is_running()) {
      s.server.stop();
      stopped = true;
    }
    lock.lock();
    s.changed.wait_for(lock, std::chrono::milliseconds(10), [&s] { return s.listener_ended; });
  }
  lock.unlock();
  listener.join();

  if (code) return *code;
  if (ended_by_itself) return Error{"the sign-in callback listener stopped unexpectedly"};
  return Error{"OAuth callback timed out"};
}

}  // namespace quorlet::auth
