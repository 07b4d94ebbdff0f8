#pragma once

#include "platform/foreground.h"

namespace quorlet::platform {

// The foreground window; its id is the HWND's value.
class Win32Foreground : public Foreground {
 public:
  std::optional<WindowId> foreground_window() override;
  // The system may refuse (the foreground lock): the window then only flashes in the taskbar.
  void set_foreground_window(WindowId window) override;
};

}  // namespace quorlet::platform
