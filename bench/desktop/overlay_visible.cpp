// Hotkey → overlay visible, in the desktop program as a user runs it (see desktop_program.h):
// the program starts, its main window is closed, it idles; then XTest presses the transcribe
// hotkey Ctrl+Shift+Space, and the clock runs from the press of Space until the recording
// overlay is visible.
//
// "Visible" is what the screen shows: the overlay's X window is mapped (MapNotify, watched on
// the root window) and its pixels show the recording view, recognised by its microphone badge
// (a disc shaded from #6366f1 to #ec4899, which neither the idle nor the error view has). The
// bench reads the window's pixels whenever the X server reports drawing on it (DAMAGE), so
// the time is that of the first frame on screen that shows the recording state. The time to
// the MapNotify alone is printed too.
//
// Each run then presses the hotkey again: the recording is too short to send and the overlay
// shows an error until it hides itself; the next run starts a second after that.
//
// Usage: quorlet-overlay-bench [--runs N] [--after SECONDS] [QUORLET]
//   --after: the first press comes this long after start (default 60, the idle program).

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop/desktop_program.h"
#include "program/support/xtest_keys.h"

// Last: Xlib's macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

namespace {

using namespace quorlet;
using namespace std::chrono_literals;
using bench::Clock;

// Where the microphone badge sits in the overlay (logical pixels, scale 1 under Xvfb): 20 px
// of padding, then the 48 px badge, vertically centred in the 110 px window.
constexpr int k_badge_columns = 80;
constexpr int k_window_height = 110;
// The 28 px disc covers about 600 pixels; the white glyph on it and the rings' faded edges
// take some away.
constexpr int k_badge_pixels = 250;

// A pixel of the badge's shading: strong blue with red, little green.
bool badge_colour(unsigned long red, unsigned long green, unsigned long blue) {
  return blue > 130 && green < 115 && red + blue > 300;
}

class OverlayWatch {
 public:
  static std::unique_ptr<OverlayWatch> open(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return nullptr;
    int event_base = 0;
    int error_base = 0;
    if (!XDamageQueryExtension(display, &event_base, &error_base)) {
      XCloseDisplay(display);
      return nullptr;
    }
    // The overlay may be hidden just as its pixels are read.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XFlush(display);
    return std::unique_ptr<OverlayWatch>(new OverlayWatch(display, event_base));
  }
  OverlayWatch(const OverlayWatch&) = delete;
  OverlayWatch& operator=(const OverlayWatch&) = delete;
  ~OverlayWatch() { XCloseDisplay(display_); }

  bool mapped() const { return mapped_; }
  std::optional<Clock::time_point> mapped_at() const { return mapped_at_; }
  std::optional<Clock::time_point> recording_shown_at() const { return recording_shown_at_; }

  // Starts a new observation: what is seen from now on.
  void forget() {
    mapped_at_.reset();
    recording_shown_at_.reset();
  }

  // Handles the X server's reports until the condition holds; false at the deadline.
  template <class Condition>
  bool wait_until(Condition condition, Clock::time_point deadline) {
    while (!condition()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      if (XPending(display_) == 0) {
        pollfd ready{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(std::min<long>(left.count(), 10)));
      }
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event);
      }
    }
    return true;
  }

 private:
  OverlayWatch(Display* display, int damage_event_base)
      : display_(display), damage_event_base_(damage_event_base) {}

  void handle(const XEvent& event) {
    if (event.type == MapNotify && is_overlay(event.xmap.window)) {
      mapped_ = true;
      if (!mapped_at_) mapped_at_ = Clock::now();
      // Drawn before the damage watch began, or just now.
      look();
    } else if (event.type == UnmapNotify && overlay_ && event.xunmap.window == *overlay_) {
      mapped_ = false;
    } else if (event.type == damage_event_base_ + XDamageNotify) {
      XDamageSubtract(display_, damage_, 0, 0);
      look();
    }
  }

  bool is_overlay(Window window) {
    if (overlay_) return window == *overlay_;
    char* name = nullptr;
    if (!XFetchName(display_, window, &name) || name == nullptr) return false;
    const bool found = std::string_view(name) == bench::k_overlay_title;
    XFree(name);
    if (found) {
      overlay_ = window;
      damage_ = XDamageCreate(display_, window, XDamageReportNonEmpty);
    }
    return found;
  }

  void look() {
    if (!mapped_ || recording_shown_at_ || !overlay_) return;
    XImage* image =
        XGetImage(display_, *overlay_, 0, 0, k_badge_columns, k_window_height, AllPlanes, ZPixmap);
    if (image == nullptr) return;
    int badge = 0;
    for (int y = 0; y < k_window_height; ++y) {
      for (int x = 0; x < k_badge_columns; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        if (badge_colour((pixel & image->red_mask) >> 16, (pixel & image->green_mask) >> 8,
                         pixel & image->blue_mask)) {
          ++badge;
        }
      }
    }
    XDestroyImage(image);
    if (badge >= k_badge_pixels) recording_shown_at_ = Clock::now();
  }

  Display* display_;
  int damage_event_base_;
  std::optional<Window> overlay_;
  Damage damage_ = 0;
  bool mapped_ = false;
  std::optional<Clock::time_point> mapped_at_;
  std::optional<Clock::time_point> recording_shown_at_;
};

void press_hotkey(testing::XTestKeys& keys, Clock::time_point* space_pressed = nullptr) {
  keys.press("Control_L");
  keys.press("Shift_L");
  if (space_pressed != nullptr) *space_pressed = Clock::now();
  keys.press("space");
  keys.release("space");
  keys.release("Shift_L");
  keys.release("Control_L");
}

double ms(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

int usage() {
  std::fputs("usage: quorlet-overlay-bench [--runs N] [--after SECONDS] [QUORLET]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string executable = QUORLET_EXECUTABLE;
  long runs = 15;
  long after_seconds = 60;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--runs" || arg == "--after") && i + 1 < argc) {
      const long value = std::strtol(argv[++i], nullptr, 10);
      if (value <= 0) return usage();
      (arg == "--runs" ? runs : after_seconds) = value;
    } else if (!arg.starts_with("-")) {
      executable = arg;
    } else {
      return usage();
    }
  }

  auto started = bench::DesktopProgram::start(executable);
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().text.c_str());
    return 1;
  }
  auto& desk = **started;
  auto watch = OverlayWatch::open(desk.display());
  auto keys = testing::XTestKeys::open();
  if (!watch || !keys) {
    std::fputs("the private display has no DAMAGE or XTest\n", stderr);
    return 1;
  }
  for (const char* line :
       {"tray set up", "page of window main loaded", "page of window overlay loaded"}) {
    if (!desk.wait_for_log(line, 60s)) {
      std::fprintf(stderr, "the program did not log \"%s\":\n%s", line, desk.log().c_str());
      return 1;
    }
  }
  if (!desk.close_window(bench::k_main_title, 10s)) {
    std::fputs("the main window could not be closed\n", stderr);
    return 1;
  }
  std::this_thread::sleep_until(desk.started() + std::chrono::seconds(after_seconds));

  std::vector<double> visible;
  std::vector<double> mapped;
  for (long run = 1; run <= runs; ++run) {
    watch->forget();
    Clock::time_point pressed;
    press_hotkey(*keys, &pressed);
    const bool shown =
        watch->wait_until([&] { return watch->recording_shown_at().has_value(); }, pressed + 10s);
    if (!shown) {
      std::fprintf(stderr, "run %ld: the recording overlay was not visible within 10 s%s\n%s", run,
                   watch->mapped_at() ? " (its window was mapped)" : "", desk.log().c_str());
      return 1;
    }
    visible.push_back(ms(*watch->recording_shown_at() - pressed));
    mapped.push_back(ms(*watch->mapped_at() - pressed));
    std::printf("run %ld: window mapped after %.1f ms, recording view on screen after %.1f ms\n",
                run, mapped.back(), visible.back());
    std::fflush(stdout);

    // Stop; the overlay shows that the recording was too short, then hides itself.
    press_hotkey(*keys);
    if (!watch->wait_until([&] { return !watch->mapped(); }, Clock::now() + 30s)) {
      std::fputs("the overlay did not hide after the recording\n", stderr);
      return 1;
    }
    std::this_thread::sleep_for(1s);
  }
  std::printf(
      "hotkey → overlay visible (recording view on screen), median of %ld: %.1f ms "
      "(window mapped: %.1f ms)\n",
      runs, bench::median(visible), bench::median(mapped));
  return 0;
}
