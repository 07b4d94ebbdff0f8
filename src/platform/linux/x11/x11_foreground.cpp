#include "platform/linux/x11/x11_foreground.h"

#include <X11/Xatom.h>

#include <chrono>
#include <thread>

#include "platform/linux/x11/x_connection.h"

namespace quorlet::platform {

namespace {

// 2 tells the window manager the request comes from the user's side (as a pager's does), so
// focus-stealing prevention does not hold back giving the user's own window back.
constexpr long k_source_user = 2;
// How long a window manager may take to act on an activation request.
constexpr std::chrono::milliseconds k_activation_wait{100};
constexpr std::chrono::milliseconds k_activation_poll{5};

std::optional<Window> active_window_property(const XConnection& connection) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(connection.display(), connection.root(),
                                        connection.atom("_NET_ACTIVE_WINDOW"), 0, 1, False,
                                        XA_WINDOW, &type, &format, &count, &remaining, &data);
  if (status != Success || !data) return std::nullopt;
  std::optional<Window> window;
  if (type == XA_WINDOW && format == 32 && count == 1) {
    window = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  }
  XFree(data);
  return window;
}

}  // namespace

Result<std::unique_ptr<X11Foreground>> X11Foreground::open() {
  auto connection = XConnection::open();
  if (!connection) return connection.error();
  return std::unique_ptr<X11Foreground>(new X11Foreground(std::move(*connection)));
}

X11Foreground::X11Foreground(std::unique_ptr<XConnection> connection)
    : connection_(std::move(connection)) {}

X11Foreground::~X11Foreground() = default;

bool X11Foreground::window_manager_tracks_activity() {
  return active_window_property(*connection_).has_value();
}

std::optional<WindowId> X11Foreground::foreground_window() {
  std::lock_guard lock(mutex_);
  if (const auto active = active_window_property(*connection_)) {
    if (*active == None) return std::nullopt;
    return static_cast<WindowId>(*active);
  }
  Window focus = None;
  int revert_to = 0;
  XGetInputFocus(connection_->display(), &focus, &revert_to);
  if (focus == None || focus == PointerRoot || focus == connection_->root()) return std::nullopt;
  return static_cast<WindowId>(focus);
}

void X11Foreground::set_foreground_window(WindowId window) {
  std::lock_guard lock(mutex_);
  Display* display = connection_->display();
  const auto target = static_cast<Window>(window);
  if (window_manager_tracks_activity()) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = connection_->atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = k_source_user;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, connection_->root(), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
    const auto deadline = std::chrono::steady_clock::now() + k_activation_wait;
    while (std::chrono::steady_clock::now() < deadline) {
      if (active_window_property(*connection_) == target) return;
      std::this_thread::sleep_for(k_activation_poll);
    }
    // A window manager that ignores the request (or refuses it) leaves the user's window
    // behind; the plain X requests below still reach it.
  }
  XRaiseWindow(display, target);
  XSetInputFocus(display, target, RevertToParent, CurrentTime);
  XSync(display, False);
}

}  // namespace quorlet::platform
