/*
 * Supplies the Linux side of serve-ui: X11 and PulseAudio devices, the package installer, the
 * download folder and the signal handling. Each X11 device is opened separately and replaced by a
 * substitute when that fails, so callers get a usable object in either case. Interruptions are
 * taken by one thread waiting in sigwait(), which lets the stop callback run as ordinary code
 * rather than inside a signal handler.
 */
#include <signal.h>

#include <thread>

#include "platform/linux/linux_package_installer.h"
#include "platform/linux/pulse/pulse_audio_host.h"
#include "platform/linux/x11/x11_clipboard.h"
#include "platform/linux/x11/x11_foreground.h"
#include "platform/linux/x11/x11_keyboard.h"
#include "platform/linux/xdg.h"
#include "serve_ui_system.h"

namespace quorlet::cli {

namespace {

// Without an X display there is no clipboard to paste through; a dictation then fails at the
// paste with the reason.
class NoClipboard final : public platform::Clipboard {
 public:
  explicit NoClipboard(std::string reason) : reason_(std::move(reason)) {}
  Result<std::string> read_text() override { return Error{reason_}; }
  Result<void> write_text(std::string_view) override { return Error{reason_}; }

 private:
  std::string reason_;
};

// Accepts every key without sending it and returns 0.
class NoKeyboard final : public platform::Keyboard {
 public:
  unsigned send_key(platform::VirtualKey, bool) override { return 0; }
  std::string_view mechanism() const override { return "no display"; }
};

class NoForeground final : public platform::Foreground {
 public:
  std::optional<platform::WindowId> foreground_window() override { return std::nullopt; }
  void set_foreground_window(platform::WindowId) override {}
};

}  // namespace

Devices open_devices() {
  Devices devices;
  if (auto x11 = platform::X11Clipboard::open()) {
    devices.clipboard = std::move(*x11);
  } else {
    // Keeps the cause of the failure, which each later read or write then returns as its error.
    devices.clipboard = std::make_unique<NoClipboard>("no clipboard: " + x11.error().text);
  }
  if (auto x11 = platform::X11Keyboard::open()) {
    devices.keyboard = std::move(*x11);
  } else {
    devices.keyboard = std::make_unique<NoKeyboard>();
  }
  if (auto x11 = platform::X11Foreground::open()) {
    devices.foreground = std::move(*x11);
  } else {
    devices.foreground = std::make_unique<NoForeground>();
  }
  devices.audio_host = std::make_shared<platform::PulseAudioHost>();
  return devices;
}

Result<std::unique_ptr<platform::PackageInstaller>> package_installer(
    const std::optional<std::string>& program) {
  // Typed as the base class so that it matches the pointer type the Result holds.
  std::unique_ptr<platform::PackageInstaller> installer =
      program
          ? std::make_unique<platform::LinuxPackageInstaller>(std::vector<std::string>{*program})
          : std::make_unique<platform::LinuxPackageInstaller>();
  return installer;
}

// The user's cache.
std::filesystem::path update_downloads() {
  // With a cache directory of /home/u/.cache the result is
  // /home/u/.cache/app.quorlet.windows/updates; without one, the system's temporary directory
  // takes its place.
  const auto cache = platform::xdg_base_directory("XDG_CACHE_HOME", ".cache");
  return (cache ? *cache : std::filesystem::temp_directory_path()) / "app.quorlet.windows" /
         "updates";
}

// SIGINT and SIGTERM are blocked before any other thread exists, so every thread inherits the
// mask and only the waiter takes them.
struct StopOnInterrupt::Waiter {
  // A jthread joins when destroyed, so the waiter has ended before the destructor of
  // StopOnInterrupt is done.
  std::jthread thread;
};

StopOnInterrupt::StopOnInterrupt(std::function<void()> stop) : waiter_(std::make_unique<Waiter>()) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Changes the mask of the calling thread; threads it starts later inherit it. A thread started
  // earlier would keep both signals unblocked, and one delivered there would end the process by
  // default.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  waiter_->thread = std::jthread([stop = std::move(stop), signals](std::stop_token stopping) {
    int signal_number = 0;
    sigwait(&signals, &signal_number);
    // Tells a real interruption from the destructor's wake-up, which must not call stop.
    if (!stopping.stop_requested()) stop();
  });
}

// The waiter is woken by a signal of its own.
StopOnInterrupt::~StopOnInterrupt() {
  // Requested before the signal is sent; in the other order the waiter could wake, see no request
  // and call stop.
  waiter_->thread.request_stop();
  pthread_kill(waiter_->thread.native_handle(), SIGTERM);
}

}  // namespace quorlet::cli
