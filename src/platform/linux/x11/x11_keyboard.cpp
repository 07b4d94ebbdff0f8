#include "platform/linux/x11/x11_keyboard.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/linux/x11/x_connection.h"

namespace quorlet::platform {

namespace {

KeySym keysym_of(VirtualKey key) {
  switch (key) {
    case VirtualKey::Control:
      return XK_Control_L;
    case VirtualKey::C:
      return XK_c;
    case VirtualKey::V:
      return XK_v;
  }
  return NoSymbol;
}

}  // namespace

Result<std::unique_ptr<X11Keyboard>> X11Keyboard::open() {
  auto connection = XConnection::open();
  if (!connection) return connection.error();
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension((*connection)->display(), &event_base, &error_base, &major, &minor)) {
    return Error{"the X server has no XTEST extension"};
  }
  return std::unique_ptr<X11Keyboard>(new X11Keyboard(std::move(*connection)));
}

X11Keyboard::X11Keyboard(std::unique_ptr<XConnection> connection)
    : connection_(std::move(connection)) {}

X11Keyboard::~X11Keyboard() = default;

unsigned X11Keyboard::send_key(VirtualKey key, bool pressed) {
  std::lock_guard lock(mutex_);
  Display* display = connection_->display();
  // The layout decides which key carries the letter, so look it up for every event.
  const KeyCode code = XKeysymToKeycode(display, keysym_of(key));
  if (code == 0) return 0;
  const Status sent = XTestFakeKeyEvent(display, code, pressed ? True : False, CurrentTime);
  XSync(display, False);
  return sent ? 1 : 0;
}

}  // namespace quorlet::platform
