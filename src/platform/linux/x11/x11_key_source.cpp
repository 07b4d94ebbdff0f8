#include "platform/linux/x11/x11_key_source.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "core/log.h"
#include "platform/linux/x11/x11_key_names.h"
#include "platform/linux/x11/x_connection.h"

namespace quorlet::platform {

namespace {

bool is_wayland_session() {
  const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
  const char* session_type = std::getenv("XDG_SESSION_TYPE");
  return (wayland_display && *wayland_display) ||
         (session_type && std::string_view(session_type) == "wayland");
}

}  // namespace

struct X11KeySource::Watch {
  std::unique_ptr<XConnection> connection;
  int xinput_opcode = 0;
  int xkb_event_base = 0;
  int group = 0;
  unsigned locked_modifiers = 0;
  unsigned num_lock_mask = 0;
  // Written by `stop` to end the loop.
  int wake_fd = -1;
  Handler handler;

  ~Watch() {
    if (wake_fd >= 0) close(wake_fd);
  }

  std::string name_of(unsigned key_code) {
    Display* display = connection->display();
    const auto code = static_cast<KeyCode>(key_code);
    std::array<KeyLevels, 2> layouts{{
        {XkbKeycodeToKeysym(display, code, group, 0), XkbKeycodeToKeysym(display, code, group, 1)},
        {XkbKeycodeToKeysym(display, code, 0, 0), XkbKeycodeToKeysym(display, code, 0, 1)},
    }};
    return key_name_for_keysyms(std::span(layouts.data(), group == 0 ? 1 : 2),
                                (locked_modifiers & num_lock_mask) != 0, key_code);
  }

  void handle(XEvent& event) {
    Display* display = connection->display();
    if (event.type == xkb_event_base) {
      auto* xkb = reinterpret_cast<XkbEvent*>(&event);
      if (xkb->any.xkb_type == XkbStateNotify) {
        group = xkb->state.group;
        locked_modifiers = xkb->state.locked_mods;
      } else if (xkb->any.xkb_type == XkbNewKeyboardNotify || xkb->any.xkb_type == XkbMapNotify) {
        // A new layout: Xlib's copy of the key map is renewed before keys are named again.
        XkbRefreshKeyboardMapping(&xkb->map);
        num_lock_mask = XkbKeysymToModifiers(display, XK_Num_Lock);
      }
      return;
    }
    XGenericEventCookie& cookie = event.xcookie;
    if (cookie.type != GenericEvent || cookie.extension != xinput_opcode) return;
    if (!XGetEventData(display, &cookie)) return;
    if (cookie.evtype == XI_RawKeyPress || cookie.evtype == XI_RawKeyRelease) {
      const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
      const KeyEvent key{name_of(static_cast<unsigned>(raw->detail)),
                         cookie.evtype == XI_RawKeyPress};
      XFreeEventData(display, &cookie);
      handler(key);
      return;
    }
    XFreeEventData(display, &cookie);
  }

  void run() {
    Display* display = connection->display();
    std::array<pollfd, 2> fds{{{ConnectionNumber(display), POLLIN, 0}, {wake_fd, POLLIN, 0}}};
    for (;;) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        handle(event);
      }
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[1].revents & POLLIN) return;
    }
  }
};

X11KeySource::X11KeySource() = default;

X11KeySource::~X11KeySource() {
  stop();
}

Result<void> X11KeySource::start(Handler handler) {
  stop();
  if (is_wayland_session()) {
    log::warn(log::k_hotkey,
              "Wayland session: the X server sees only the keys typed into X11 windows, so the "
              "hotkeys fire only while an X11 window has the focus");
  }
  auto connection = XConnection::open();
  if (!connection) return connection.error();
  auto watch = std::make_unique<Watch>();
  watch->connection = std::move(*connection);
  watch->handler = std::move(handler);
  Display* display = watch->connection->display();

  int event_base = 0;
  int error_base = 0;
  if (!XQueryExtension(display, "XInputExtension", &watch->xinput_opcode, &event_base,
                       &error_base)) {
    return Error{"the X server has no XInput 2.1"};
  }
  // Raw events reach a client that selects them on the root window from version 2.1 on.
  int major = 2;
  int minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2 ||
      (major == 2 && minor < 1)) {
    return Error{"the X server has no XInput 2.1"};
  }
  int xkb_opcode = 0;
  int xkb_error_base = 0;
  int xkb_major = XkbMajorVersion;
  int xkb_minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &xkb_opcode, &watch->xkb_event_base, &xkb_error_base, &xkb_major,
                         &xkb_minor)) {
    return Error{"the X server has no XKEYBOARD extension"};
  }

  std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> mask{};
  XISetMask(mask.data(), XI_RawKeyPress);
  XISetMask(mask.data(), XI_RawKeyRelease);
  XIEventMask event_mask{XIAllMasterDevices, static_cast<int>(mask.size()), mask.data()};
  XISelectEvents(display, watch->connection->root(), &event_mask, 1);

  // The layout in use and Num Lock decide a key's name; follow their changes.
  XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify,
                        XkbGroupStateMask | XkbModifierLockMask,
                        XkbGroupStateMask | XkbModifierLockMask);
  XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                  XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
  XkbStateRec state{};
  XkbGetState(display, XkbUseCoreKbd, &state);
  watch->group = state.group;
  watch->locked_modifiers = state.locked_mods;
  watch->num_lock_mask = XkbKeysymToModifiers(display, XK_Num_Lock);
  XSync(display, False);

  watch->wake_fd = eventfd(0, EFD_CLOEXEC);
  if (watch->wake_fd < 0) return Error{"cannot create the key watch's wake-up event"};
  watch_ = std::move(watch);
  thread_ = std::jthread([watch = watch_.get()] { watch->run(); });
  return success();
}

void X11KeySource::stop() {
  if (!watch_) return;
  const std::uint64_t one = 1;
  (void)!write(watch_->wake_fd, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  watch_.reset();
}

}  // namespace quorlet::platform
