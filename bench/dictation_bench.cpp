// Whole dictations on a private desktop (Xvfb, PulseAudio, the backend stand-in on loopback, a
// focused GTK text field, the real microphone, clipboard and keyboard), timed at the two
// moments the user waits for:
//   BM_RecordActionToCaptureReady: the record action (the tray's toggle) until it returns,
//     which it does once the microphone runs and the recording state is shown.
//   BM_StopToPaste: the stop action until the text is in the target field, less the fixed
//     paste delay. The stand-in's transcription service is a loopback peer that answers a
//     fixed text at once, so recognition costs next to nothing and what is left is the
//     program's own path: stopping the capture, encoding and uploading the WAV through the
//     stand-in, cleanup, history, clipboard, Ctrl+V and the target's read of the clipboard.
// One dictation per repetition, of a short sentence played into the microphone (the test
// microphone hears nothing while nothing plays); read the medians.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "output/text_output.h"
#include "support/desktop_dictation.h"
#include "support/http_peer.h"
#include "support/overlay_events.h"

namespace {

using namespace quorlet;
using Clock = std::chrono::steady_clock;

constexpr const char* k_fixed_transcript = "it costs twenty five dollars";

// The transcription service the stand-in forwards to.
class InstantTranscriber {
 public:
  std::string backend_config() const {
    return nlohmann::json{{"transcription", {{"base_url", peer_.url("/v1")}, {"model", "fixed"}}}}
        .dump();
  }

 private:
  testing::HttpPeer peer_{[](httplib::Server& server) {
    server.Post("/v1/audio/transcriptions", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(nlohmann::json{{"text", k_fixed_transcript}}.dump(), "application/json");
    });
  }};
};

// Started once for all repetitions; stopped when the program exits.
struct Desktop {
  Desktop() {
    if (const auto missing = testing::DesktopDictation::missing_programs(); !missing.empty()) {
      problem = "needs " + missing.front();
      return;
    }
    auto started = testing::DesktopDictation::start(transcriber.backend_config());
    if (!started) {
      problem = started.error().text;
      return;
    }
    auto spoken = (*started)->synthesize(k_fixed_transcript, "sentence");
    if (!spoken) {
      problem = spoken.error().text;
      return;
    }
    desk = std::move(*started);
    speech = *spoken;
  }

  InstantTranscriber transcriber;
  std::unique_ptr<testing::DesktopDictation> desk;
  std::filesystem::path speech;
  std::string problem;
};

Desktop& desktop() {
  static Desktop desktop;
  return desktop;
}

struct DictationTimes {
  Clock::duration record_to_ready;
  Clock::duration stop_to_paste;
};

Result<DictationTimes> dictate_once(testing::DesktopDictation& desk,
                                    const std::filesystem::path& speech) {
  auto& coordinator = desk.coordinator();
  // Whatever the last paste still reports is read before the clock starts.
  const std::string before = desk.window().wait_for([](std::string_view) { return false; },
                                                    std::chrono::milliseconds(100));

  const auto record = Clock::now();
  coordinator.toggle_dictation(coordinator::DictationMode::Transcribe);
  const auto ready = Clock::now();
  if (coordinator.phase() != coordinator::RecordingPhase::Recording) {
    return Error{"the recording did not start"};
  }
  if (!desk.play(speech)) return Error{"the speech could not be played"};

  const auto stop = Clock::now();
  coordinator.toggle_dictation(coordinator::DictationMode::Transcribe);
  const std::string after = desk.window().wait_for(
      [&](std::string_view text) { return text != before; }, std::chrono::seconds(10));
  const auto pasted = Clock::now();
  if (after == before) {
    return Error{"nothing was pasted; the overlay's last state: " +
                 testing::last_overlay_event(desk.shell())};
  }
  if (!desk.wait_until_idle(std::chrono::seconds(30))) return Error{"the session did not end"};
  return DictationTimes{ready - record, pasted - stop - output::PASTE_DELAY};
}

template <Clock::duration DictationTimes::*measured>
void measure_dictation(benchmark::State& state) {
  auto& started = desktop();
  if (!started.desk) {
    state.SkipWithError(started.problem.c_str());
    return;
  }
  for (auto _ : state) {
    auto times = dictate_once(*started.desk, started.speech);
    if (!times) {
      state.SkipWithError(times.error().text.c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>((*times).*measured).count());
  }
}

void BM_RecordActionToCaptureReady(benchmark::State& state) {
  measure_dictation<&DictationTimes::record_to_ready>(state);
}
void BM_StopToPaste(benchmark::State& state) {
  measure_dictation<&DictationTimes::stop_to_paste>(state);
}

BENCHMARK(BM_RecordActionToCaptureReady)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopToPaste)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
