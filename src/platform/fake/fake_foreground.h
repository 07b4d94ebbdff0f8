/*
 * Keeps one window id that the test may set directly and set_foreground_window() replaces, adding
 * a line such as "focus 42" to the journal when there is one.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foreground.h"

namespace quorlet::platform {

class FakeForeground : public Foreground {
 public:
  std::optional<WindowId> current;
  std::vector<std::string>* journal = nullptr;

  std::optional<WindowId> foreground_window() override { return current; }
  void set_foreground_window(WindowId window) override {
    current = window;
    if (journal) journal->push_back("focus " + std::to_string(window));
  }
};

}  // namespace quorlet::platform
