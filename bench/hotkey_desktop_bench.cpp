// From the hold hotkey to a running microphone on a private desktop: XTest presses F6 on Xvfb,
// the X server hands the raw event to the key source, the listener reads the settings and
// starts the session, which opens the PulseAudio capture; the clock stops when the recording
// state goes out, which happens once the capture runs. Releasing F6 ends the recording, too
// short to be sent anywhere. One press per repetition; read the median.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "program/support/desktop_hotkeys.h"

namespace {

using namespace quorlet;
using Clock = std::chrono::steady_clock;

struct Desktop {
  Desktop() {
    if (const auto missing = testing::DesktopDictation::missing_programs(); !missing.empty()) {
      problem = "needs " + missing.front();
      return;
    }
    auto started = testing::DesktopHotkeys::start();
    if (!started) {
      problem = started.error().text;
      return;
    }
    desk = std::move(*started);
  }
  std::unique_ptr<testing::DesktopHotkeys> desk;
  std::string problem;
};

Desktop& desktop() {
  static Desktop desktop;
  return desktop;
}

Result<Clock::duration> press_until_capture_runs(testing::DesktopHotkeys& desk) {
  const std::size_t before = desk.recording_states();
  const auto pressed = Clock::now();
  desk.keys->press("F6");
  if (!desk.wait_for_capture(before, std::chrono::seconds(5))) {
    return Error{"the capture did not start"};
  }
  const auto ready = Clock::now();
  desk.keys->release("F6");
  if (!desk.wait_for_phase(coordinator::RecordingPhase::Idle, std::chrono::seconds(10))) {
    return Error{"the session did not end"};
  }
  return ready - pressed;
}

void BM_HotkeyToCaptureReady(benchmark::State& state) {
  auto& started = desktop();
  if (!started.desk) {
    state.SkipWithError(started.problem.c_str());
    return;
  }
  for (auto _ : state) {
    auto time = press_until_capture_runs(*started.desk);
    if (!time) {
      state.SkipWithError(time.error().text.c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(*time).count());
  }
}

BENCHMARK(BM_HotkeyToCaptureReady)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
