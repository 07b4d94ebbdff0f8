/*
 * Stores the handler given to start() and calls it directly from press() and release(), passing
 * the action with true or false. Before a successful start() and after stop(), both do nothing.
 */
#pragma once

#include <optional>
#include <string>

#include "platform/action_source.h"

namespace quorlet::platform {

// Actions played by the test, delivered on the test's own thread.
class FakeActionSource final : public ActionSource {
 public:
  explicit FakeActionSource(bool releases = true) : releases_(releases) {}

  std::optional<std::string> start_error;

  Result<void> start(Handler handler) override {
    // Returns before touching handler_, so a refused restart leaves the earlier handler receiving
    // actions.
    if (start_error) return Error{*start_error};
    handler_ = std::move(handler);
    return success();
  }
  void stop() override { handler_ = nullptr; }
  bool reports_releases() const override { return releases_; }

  void press(DesktopAction action) { deliver(action, true); }
  void release(DesktopAction action) { deliver(action, false); }

 private:
  void deliver(DesktopAction action, bool pressed) {
    if (handler_) handler_(action, pressed);
  }
  const bool releases_;
  Handler handler_;
};

}  // namespace quorlet::platform
