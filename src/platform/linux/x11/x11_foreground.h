#pragma once

#include <memory>
#include <mutex>

#include "core/error.h"
#include "platform/foreground.h"

namespace quorlet::platform {

class XConnection;

// The active window as the window manager announces it (_NET_ACTIVE_WINDOW); without a
// window manager, the window holding the input focus.
class X11Foreground : public Foreground {
 public:
  static Result<std::unique_ptr<X11Foreground>> open();
  ~X11Foreground() override;
  std::optional<WindowId> foreground_window() override;
  void set_foreground_window(WindowId window) override;

 private:
  explicit X11Foreground(std::unique_ptr<XConnection> connection);
  bool window_manager_tracks_activity();

  std::mutex mutex_;
  std::unique_ptr<XConnection> connection_;
};

}  // namespace quorlet::platform
