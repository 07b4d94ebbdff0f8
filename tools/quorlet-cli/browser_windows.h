#pragma once

// The program's windows as pages in a web browser: each page that opens its event stream is a
// connection to one window (by the page it shows), and every message for it waits in its
// outbox until the stream takes it; the stream is told when there is something to take.
// Window operations have nothing to act on and succeed.

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace quorlet::cli {

class BrowserWindows final : public platform::Shell {
 public:
  // Called when a command asks the program to end.
  explicit BrowserWindows(std::function<void(int code)> on_exit) : on_exit_(std::move(on_exit)) {}

  // False when the connection name is taken or the windows are closed. `changed` is called,
  // without any lock of these windows held, when a message for it arrives and when all
  // windows close.
  bool connect(const std::string& connection, std::string window, std::function<void()> changed);
  void disconnect(const std::string& connection);
  bool is_connected(const std::string& connection) const;
  // The messages waiting for the connection, perhaps none; none at all once the connection or
  // all windows are closed.
  std::optional<std::vector<std::string>> take(const std::string& connection);
  // Ends every connection's stream.
  void close_all();

  // Queues a message for one connection; false when it is not connected.
  bool send(const std::string& connection, const nlohmann::ordered_json& message);

  Result<void> show(std::string_view label) override;
  Result<void> hide(std::string_view label) override;
  Result<void> focus(std::string_view label) override;
  Result<void> unminimize(std::string_view label) override;
  Result<void> set_always_on_top(std::string_view label, bool on_top) override;
  Result<std::optional<platform::Monitor>> current_monitor(std::string_view label) override;
  Result<void> move(std::string_view label, int x, int y) override;
  Result<void> emit(std::string_view label, std::string_view event,
                    const nlohmann::ordered_json& payload) override;
  void emit_all(std::string_view event, const nlohmann::ordered_json& payload) override;
  void exit(int code) override;

 private:
  struct Connection {
    std::string window;
    std::deque<std::string> outbox;
    std::function<void()> changed;
  };

  // A window label, or a connection (the bridge names a page's window by its connection).
  Result<void> check_window(std::string_view label) const;
  // Adds the connection's change call to `to_tell`, to be made once the lock is released.
  void queue_locked(Connection& connection, const nlohmann::ordered_json& message,
                    std::vector<std::function<void()>>& to_tell);

  std::function<void(int)> on_exit_;
  mutable std::mutex mutex_;
  std::map<std::string, Connection, std::less<>> connections_;
  bool closed_ = false;
};

}  // namespace quorlet::cli
