/*
 * Turns key names into key events on the X server: each name becomes a keysym, then a keycode,
 * then one XTest event that is synced before the call returns.
 */
#include "program/support/xtest_keys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace quorlet::testing {

struct XTestKeys::Connection {
  Display* display;
  ~Connection() { XCloseDisplay(display); }
};

std::unique_ptr<XTestKeys> XTestKeys::open() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  return std::unique_ptr<XTestKeys>(new XTestKeys(std::make_unique<Connection>(display)));
}

XTestKeys::XTestKeys(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

// Defaulted here because unique_ptr can only delete a Connection where that type is complete.
XTestKeys::~XTestKeys() = default;

namespace {

void send(Display* display, const char* keysym, bool pressed) {
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym));
  XTestFakeKeyEvent(display, code, pressed ? True : False, CurrentTime);
  // Without this the event could stay in Xlib's output buffer; XSync sends it and waits until the
  // server has processed it.
  XSync(display, False);
}

}  // namespace

void XTestKeys::press(const char* keysym) {
  send(connection_->display, keysym, true);
}

void XTestKeys::release(const char* keysym) {
  send(connection_->display, keysym, false);
}

void XTestKeys::tap(const char* keysym) {
  press(keysym);
  release(keysym);
}

}  // namespace quorlet::testing
