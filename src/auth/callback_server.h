#pragma once

// The one-shot web server on the loopback interface that receives the browser's redirect at the
// end of a browser sign-in.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace quorlet::auth {

// The page every request to the callback server receives (343 bytes).
extern const std::string_view k_callback_page;

// The value of the first query parameter named exactly "code" in a request target, taken as it
// stands (not percent-decoded).
std::optional<std::string> authorization_code(std::string_view request_target);

class CallbackServer {
 public:
  // Listens on 127.0.0.1 at a port the system chooses, from now until the server is dropped,
  // so no other program can take the port between choosing it and serving on it.
  static Result<std::unique_ptr<CallbackServer>> listen();
  ~CallbackServer();
  CallbackServer(const CallbackServer&) = delete;
  CallbackServer& operator=(const CallbackServer&) = delete;

  int port() const;

  // Answers every request with the callback page, one after the other, until a request carries
  // an authorization code, which is returned; "OAuth callback timed out" after `limit`.
  Result<std::string> wait_for_code(std::chrono::milliseconds limit);

 private:
  struct State;
  explicit CallbackServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quorlet::auth
