/*
 * Delivers messages to browser pages through one outbox per connection, all guarded by a single
 * mutex. A sender queues the serialized text under the lock and collects the change callbacks of
 * its targets, which run once the lock is released; a callback can therefore come straight back
 * into take(). take() empties the outbox in the order the messages were queued. Window operations
 * only check that the label is known. After close_all() no new connection is accepted and take()
 * returns nullopt.
 */
#include "browser_windows.h"

#include "app/bridge/bridge_protocol.h"
#include "app/bridge/window_table.h"

namespace quorlet::cli {

namespace {

// Call this with mutex_ released: std::mutex is not recursive, so a callback that re-enters this
// class would otherwise deadlock. The callbacks are copies, so one can still run after its
// connection was erased by another thread; what it captures must allow for that.
void tell(const std::vector<std::function<void()>>& to_tell) {
  for (const auto& changed : to_tell)
    changed();
}

}  // namespace

bool BrowserWindows::connect(const std::string& connection, std::string window,
                             std::function<void()> changed) {
  std::lock_guard lock(mutex_);
  if (closed_ || connections_.contains(connection)) return false;
  connections_.emplace(connection, Connection{std::move(window), {}, std::move(changed)});
  return true;
}

void BrowserWindows::disconnect(const std::string& connection) {
  std::lock_guard lock(mutex_);
  connections_.erase(connection);
}

bool BrowserWindows::is_connected(const std::string& connection) const {
  std::lock_guard lock(mutex_);
  return connections_.contains(connection);
}

std::optional<std::vector<std::string>> BrowserWindows::take(const std::string& connection) {
  std::lock_guard lock(mutex_);
  const auto it = connections_.find(connection);
  // Closing wins over waiting messages: whatever is still queued when close_all() runs is not
  // handed out.
  if (closed_ || it == connections_.end()) return std::nullopt;
  std::vector<std::string> messages(it->second.outbox.begin(), it->second.outbox.end());
  it->second.outbox.clear();
  return messages;
}

void BrowserWindows::close_all() {
  std::vector<std::function<void()>> to_tell;
  {
    std::lock_guard lock(mutex_);
    // Set before the callbacks run, so that a stream woken by one finds take() returning nullopt.
    // The connections stay in the map until each is disconnected.
    closed_ = true;
    for (const auto& [name, connection] : connections_)
      to_tell.push_back(connection.changed);
  }
  tell(to_tell);
}

void BrowserWindows::queue_locked(Connection& connection, const nlohmann::ordered_json& message,
                                  std::vector<std::function<void()>>& to_tell) {
  connection.outbox.push_back(app::message_text(message));
  to_tell.push_back(connection.changed);
}

bool BrowserWindows::send(const std::string& connection, const nlohmann::ordered_json& message) {
  std::vector<std::function<void()>> to_tell;
  {
    std::lock_guard lock(mutex_);
    const auto it = connections_.find(connection);
    if (it == connections_.end()) return false;
    queue_locked(it->second, message, to_tell);
  }
  tell(to_tell);
  return true;
}

Result<void> BrowserWindows::check_window(std::string_view label) const {
  // A label in the window table is accepted even when no page shows that window; only other labels
  // are looked up among the connections.
  if (app::find_window(label) != nullptr) return success();
  std::lock_guard lock(mutex_);
  if (connections_.contains(label)) return success();
  return Error{"window not found: " + std::string(label)};
}

Result<void> BrowserWindows::show(std::string_view label) {
  return check_window(label);
}
Result<void> BrowserWindows::hide(std::string_view label) {
  return check_window(label);
}
Result<void> BrowserWindows::focus(std::string_view label) {
  return check_window(label);
}
Result<void> BrowserWindows::unminimize(std::string_view label) {
  return check_window(label);
}
Result<void> BrowserWindows::set_always_on_top(std::string_view label, bool) {
  return check_window(label);
}
Result<void> BrowserWindows::move(std::string_view label, int, int) {
  return check_window(label);
}

// A browser tab is on no monitor the program could place it on.
Result<std::optional<platform::Monitor>> BrowserWindows::current_monitor(std::string_view label) {
  if (auto known = check_window(label); !known) return known.error();
  return std::optional<platform::Monitor>();
}

Result<void> BrowserWindows::emit(std::string_view label, std::string_view event,
                                  const nlohmann::ordered_json& payload) {
  // Only labels from the window table are accepted here, not connection names as in
  // check_window(). Each connection showing the window gets the message, and having none is still
  // a success.
  if (app::find_window(label) == nullptr) return Error{"window not found: " + std::string(label)};
  const auto message = app::event_message(event, payload);
  std::vector<std::function<void()>> to_tell;
  {
    std::lock_guard lock(mutex_);
    for (auto& [name, connection] : connections_) {
      if (connection.window == label) queue_locked(connection, message, to_tell);
    }
  }
  tell(to_tell);
  return success();
}

void BrowserWindows::emit_all(std::string_view event, const nlohmann::ordered_json& payload) {
  const auto message = app::event_message(event, payload);
  std::vector<std::function<void()>> to_tell;
  {
    std::lock_guard lock(mutex_);
    for (auto& [name, connection] : connections_)
      queue_locked(connection, message, to_tell);
  }
  tell(to_tell);
}

void BrowserWindows::exit(int code) {
  on_exit_(code);
}

}  // namespace quorlet::cli
