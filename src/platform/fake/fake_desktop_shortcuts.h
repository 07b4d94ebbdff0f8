#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_shortcuts.h"

namespace quorlet::platform {

// The program's shortcuts as a list in memory; `error` makes every call fail with it.
class FakeDesktopShortcuts final : public DesktopShortcuts {
 public:
  std::vector<DesktopShortcut> shortcuts;
  std::optional<std::string> error;

  Result<bool> added() override {
    if (error) return Error{*error};
    return !shortcuts.empty();
  }
  Result<void> add(const std::vector<DesktopShortcut>& wanted) override {
    if (error) return Error{*error};
    shortcuts = wanted;
    return success();
  }
  Result<void> remove() override {
    if (error) return Error{*error};
    shortcuts.clear();
    return success();
  }
};

}  // namespace quorlet::platform
