// What the desktop portals of a Wayland session cost a hotkey and a paste, beside the X11 way,
// each on private services (a session bus with Debian's xdg-desktop-portal and the tests' portal
// backend; an Xvfb):
//   BM_PortalActivatedToHandler: the backend is asked to report a shortcut press (one D-Bus call),
//     emits Activated, the real frontend passes it on, and the clock stops when PortalShortcuts
//     calls the handler.
//   BM_XTestKeyToHandler: an XTest key press until the X11 key source calls its handler.
//   BM_PortalCtrlV: Ctrl↓ V↓ V↑ Ctrl↑ through PortalKeyboard until the last call returns, once
//     the real frontend has passed each key on (Arg 0), or once the backend answering as the
//     portal has taken each key (Arg 1).
//   BM_XTestCtrlV: the same four events through XTest, each synchronised with the X server.
// One event or paste per iteration; the counters give the median and the 99th percentile.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/fake/fake_app_data_dir.h"
#include "platform/fake/fake_secret_protector.h"
#include "platform/linux/portal/portal_keyboard.h"
#include "platform/linux/portal/portal_shortcuts.h"
#include "platform/linux/x11/x11_key_source.h"
#include "platform/linux/x11/x11_keyboard.h"
#include "portal/support/portal_desktop.h"
#include "support/x_server.h"

namespace {

using namespace quorlet;
using Clock = std::chrono::steady_clock;
using testing::PortalDesktop;

void report_percentiles(benchmark::State& state, std::vector<Clock::duration>& times) {
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  auto micros = [&](double quantile) {
    const auto index = static_cast<std::size_t>(quantile * static_cast<double>(times.size() - 1));
    return std::chrono::duration<double, std::micro>(times[index]).count();
  };
  state.counters["p50_us"] = micros(0.50);
  state.counters["p99_us"] = micros(0.99);
}

// Counts the handler's calls, for a waiter on another thread.
class Calls {
 public:
  void arrive() {
    std::lock_guard lock(mutex_);
    ++count_;
    arrived_.notify_all();
  }
  bool wait_beyond(std::size_t count) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return count_ > count; });
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::size_t count_ = 0;
};

void BM_PortalActivatedToHandler(benchmark::State& state) {
  auto desktop = PortalDesktop::start(PortalDesktop::Portal::Real);
  if (!desktop) {
    state.SkipWithError(desktop.error().text.c_str());
    return;
  }
  Calls presses;
  platform::PortalShortcuts shortcuts([] { return hotkey::Bindings{}; });
  if (auto started = shortcuts.start([&](platform::DesktopAction, bool pressed) {
        if (pressed) presses.arrive();
      });
      !started) {
    state.SkipWithError(started.error().text.c_str());
    return;
  }
  std::vector<Clock::duration> times;
  for (auto _ : state) {
    const std::size_t before = presses.count();
    const auto start = Clock::now();
    if (!(*desktop)->activate("transcribe", true) || !presses.wait_beyond(before)) {
      state.SkipWithError("the press did not arrive");
      return;
    }
    times.push_back(Clock::now() - start);
    (void)(*desktop)->activate("transcribe", false);
  }
  report_percentiles(state, times);
}

void BM_XTestKeyToHandler(benchmark::State& state) {
  auto display = testing::XServer::start();
  if (!display) {
    state.SkipWithError("needs Xvfb");
    return;
  }
  auto keyboard = platform::X11Keyboard::open();
  if (!keyboard) {
    state.SkipWithError(keyboard.error().text.c_str());
    return;
  }
  Calls presses;
  platform::X11KeySource keys;
  if (auto started = keys.start([&](const platform::KeyEvent& event) {
        if (event.pressed) presses.arrive();
      });
      !started) {
    state.SkipWithError(started.error().text.c_str());
    return;
  }
  std::vector<Clock::duration> times;
  for (auto _ : state) {
    const std::size_t before = presses.count();
    const auto start = Clock::now();
    if ((*keyboard)->send_key(platform::VirtualKey::V, true) != 1 || !presses.wait_beyond(before)) {
      state.SkipWithError("the press did not arrive");
      return;
    }
    times.push_back(Clock::now() - start);
    (void)(*keyboard)->send_key(platform::VirtualKey::V, false);
  }
  keys.stop();
  report_percentiles(state, times);
}

bool send_ctrl_v(platform::Keyboard& keyboard) {
  using platform::VirtualKey;
  return keyboard.send_key(VirtualKey::Control, true) == 1 &&
         keyboard.send_key(VirtualKey::V, true) == 1 &&
         keyboard.send_key(VirtualKey::V, false) == 1 &&
         keyboard.send_key(VirtualKey::Control, false) == 1;
}

void measure_ctrl_v(benchmark::State& state, platform::Keyboard& keyboard) {
  std::vector<Clock::duration> times;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!send_ctrl_v(keyboard)) {
      state.SkipWithError("a key was refused");
      return;
    }
    times.push_back(Clock::now() - start);
  }
  report_percentiles(state, times);
}

void BM_PortalCtrlV(benchmark::State& state) {
  auto desktop = PortalDesktop::start(state.range(0) == 0 ? PortalDesktop::Portal::Real
                                                          : PortalDesktop::Portal::BackendAsPortal);
  if (!desktop) {
    state.SkipWithError(desktop.error().text.c_str());
    return;
  }
  testing::TempDir data;
  platform::FakeAppDataDir data_dir(data.path());
  platform::FakeSecretProtector protector;
  platform::PortalKeyboard keyboard(data_dir, protector);
  if (auto started = keyboard.start(); !started) {
    state.SkipWithError(started.error().text.c_str());
    return;
  }
  measure_ctrl_v(state, keyboard);
}

void BM_XTestCtrlV(benchmark::State& state) {
  auto display = testing::XServer::start();
  if (!display) {
    state.SkipWithError("needs Xvfb");
    return;
  }
  auto keyboard = platform::X11Keyboard::open();
  if (!keyboard) {
    state.SkipWithError(keyboard.error().text.c_str());
    return;
  }
  measure_ctrl_v(state, **keyboard);
}

BENCHMARK(BM_PortalActivatedToHandler)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_XTestKeyToHandler)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_PortalCtrlV)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_XTestCtrlV)->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace
