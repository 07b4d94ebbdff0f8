#include "platform/linux/x11/x_connection.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace quorlet::platform {

namespace {

struct ErrorRouting {
  std::mutex mutex;
  std::vector<Display*> own;
  XErrorHandler previous = nullptr;
};

ErrorRouting& routing() {
  static ErrorRouting r;
  return r;
}

int route_error(Display* display, XErrorEvent* event) {
  XErrorHandler previous = nullptr;
  {
    auto& r = routing();
    std::lock_guard lock(r.mutex);
    if (std::find(r.own.begin(), r.own.end(), display) != r.own.end()) return 0;
    previous = r.previous;
  }
  return previous ? previous(display, event) : 0;
}

}  // namespace

Result<std::unique_ptr<XConnection>> XConnection::open() {
  static std::once_flag installed;
  std::call_once(installed, [] { routing().previous = XSetErrorHandler(route_error); });
  Display* display = XOpenDisplay(nullptr);
  if (!display) return Error{"cannot open the X display"};
  {
    auto& r = routing();
    std::lock_guard lock(r.mutex);
    r.own.push_back(display);
  }
  return std::unique_ptr<XConnection>(new XConnection(display));
}

XConnection::~XConnection() {
  XCloseDisplay(display_);
  auto& r = routing();
  std::lock_guard lock(r.mutex);
  r.own.erase(std::find(r.own.begin(), r.own.end(), display_));
}

}  // namespace quorlet::platform
