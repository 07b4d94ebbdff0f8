/*
 * Keeps the handler from start() and calls it synchronously from press() and release() with a
 * KeyEvent built from the name; without a handler, events are dropped.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/key_source.h"

namespace quorlet::platform {

// Key events played by the test, delivered on the test's own thread.
class FakeKeySource final : public KeySource {
 public:
  std::optional<std::string> start_error;

  Result<void> start(Handler handler) override {
    if (start_error) return Error{*start_error};
    handler_ = std::move(handler);
    return success();
  }
  void stop() override { handler_ = nullptr; }

  // Follows the stored handler: false after stop(), and unchanged by a start() that fails with
  // start_error.
  bool started() const { return static_cast<bool>(handler_); }
  void press(std::string_view name) { deliver(name, true); }
  void release(std::string_view name) { deliver(name, false); }

 private:
  void deliver(std::string_view name, bool pressed) {
    if (handler_) handler_(KeyEvent{std::string(name), pressed});
  }
  Handler handler_;
};

}  // namespace quorlet::platform
