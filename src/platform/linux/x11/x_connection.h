#pragma once

#include <X11/Xlib.h>

#include <memory>

#include "core/error.h"

namespace quorlet::platform {

// A private connection to the X server of $DISPLAY. Protocol errors on it (a window that
// vanished during a transfer, a focus change refused) are ignored instead of ending the
// process, which is what Xlib does by default; errors on other connections go to the
// handler that was installed before.
class XConnection {
 public:
  static Result<std::unique_ptr<XConnection>> open();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  ~XConnection();

  Display* display() const { return display_; }
  Window root() const { return DefaultRootWindow(display_); }
  Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

 private:
  explicit XConnection(Display* display) : display_(display) {}
  Display* display_;
};

}  // namespace quorlet::platform
