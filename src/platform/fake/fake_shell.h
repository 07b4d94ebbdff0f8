/*
 * Nearly every window operation passes through record(), which logs the call, checks the label,
 * applies any failure set by the test and only then runs the operation's effect. emit_all() and
 * exit() name no window, so they are logged directly and cannot fail. One mutex guards the log,
 * the visibility set, the failures and the monitor, so a test can inspect them while other threads
 * use the shell.
 */
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace quorlet::platform {

// Records every window operation and event in order, as text ("show overlay",
// "move overlay 935 1143", "emit overlay overlay {\"state\":\"idle\"}", "emit_all e null",
// "exit 0"). Knows the four windows; each window's visibility is tracked.
class FakeShell final : public Shell {
 public:
  Result<void> show(std::string_view label) override {
    return record(label, "show " + std::string(label),
                  [&] { visible_.insert(std::string(label)); });
  }
  Result<void> hide(std::string_view label) override {
    return record(label, "hide " + std::string(label), [&] { visible_.erase(std::string(label)); });
  }
  Result<void> focus(std::string_view label) override {
    return record(label, "focus " + std::string(label));
  }
  Result<void> unminimize(std::string_view label) override {
    return record(label, "unminimize " + std::string(label));
  }
  Result<void> set_always_on_top(std::string_view label, bool on_top) override {
    return record(label, "always_on_top " + std::string(label) + (on_top ? " on" : " off"));
  }
  Result<std::optional<Monitor>> current_monitor(std::string_view label) override {
    // record() has released the mutex by the time it returns, so it can be locked again for
    // reading monitor_; holding it across both steps would deadlock.
    if (auto checked = record(label, "current_monitor " + std::string(label)); !checked) {
      return checked.error();
    }
    std::lock_guard lock(mutex_);
    return monitor_;
  }
  Result<void> move(std::string_view label, int x, int y) override {
    return record(label,
                  "move " + std::string(label) + " " + std::to_string(x) + " " + std::to_string(y));
  }
  Result<void> emit(std::string_view label, std::string_view event,
                    const nlohmann::ordered_json& payload) override {
    return record(label,
                  "emit " + std::string(label) + " " + std::string(event) + " " + payload.dump());
  }
  void emit_all(std::string_view event, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("emit_all " + std::string(event) + " " + payload.dump());
  }
  void exit(int code) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("exit " + std::to_string(code));
  }

  void set_monitor(std::optional<Monitor> monitor) {
    std::lock_guard lock(mutex_);
    monitor_ = monitor;
  }
  // Operations on this window fail with the given text from now on.
  void fail_window(std::string label, std::string text) {
    // Entries add up and are searched in order, so for a window named twice the first text keeps
    // being returned.
    std::lock_guard lock(mutex_);
    failures_.emplace_back(std::move(label), std::move(text));
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  // A label that was never shown, known or not, gives false; "main" starts out visible.
  bool is_visible(std::string_view label) const {
    std::lock_guard lock(mutex_);
    return visible_.contains(std::string(label));
  }

 private:
  // The default type is needed because a default argument takes no part in template deduction;
  // without it, calls that pass no effect would not compile.
  template <class Effect = void (*)()>
  Result<void> record(
      std::string_view label, std::string call, Effect effect = [] {}) {
    std::lock_guard lock(mutex_);
    // Logged before the checks, so refused calls appear in calls() too: show("other") adds "show
    // other" and then returns "window not found: other".
    calls_.push_back(std::move(call));
    if (!k_labels.contains(std::string(label))) {
      return Error{"window not found: " + std::string(label)};
    }
    for (const auto& [failing, text] : failures_) {
      if (failing == label) return Error{text};
    }
    // Reached only when the call succeeds, so a failing show() or hide() leaves the visibility as
    // it was. The effect runs under mutex_ and must not call a method that locks it.
    effect();
    return success();
  }

  inline static const std::set<std::string> k_labels = {"main", "overlay", "ask", "note_review"};

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::set<std::string, std::less<>> visible_ = {"main"};
  std::vector<std::pair<std::string, std::string>> failures_;
  std::optional<Monitor> monitor_ = Monitor{0, 0, 1920, 1080, 1.0};
};

}  // namespace quorlet::platform
