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
  // Listens on 127.0.0.1 at a port the system chooses and answers at once, until a code
  // arrived and was waited for or the server is dropped, so no other program can take the
  // port between choosing it and serving on it.
  static Result<std::unique_ptr<CallbackServer>> listen();
  ~CallbackServer();
  CallbackServer(const CallbackServer&) = delete;
  CallbackServer& operator=(const CallbackServer&) = delete;

  int port() const;

  // Every request is answered with the callback page until one carries an authorization code,
  // which is returned (it may have come before the call); "OAuth callback timed out" after
  // `limit`. The listener stops either way.
  Result<std::string> wait_for_code(std::chrono::milliseconds limit);

 private:
  struct State;
  explicit CallbackServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quorlet::auth
