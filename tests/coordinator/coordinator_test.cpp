/*
 * Presses the coordinator's keys against fake devices and checks the phase, the overlay and the
 * queued work that follow. A first press moves Idle to Recording, the next one moves it to
 * Transcribing and queues one background task, and running that task brings the phase back to
 * Idle. Errors and notices outlast the phase: they stay on the overlay until a timer fires. The
 * rig runs tasks and timers only when a test asks, so the states in between can be inspected.
 * Later tests add real threads to check racing presses, a stop during a slow microphone start, and
 * quitting in mid-transcription.
 */
#include "coordinator/coordinator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "platform/fake/fake_clipboard.h"
#include "support/coordinator_rig.h"
#include "support/latch.h"

namespace quorlet::coordinator {
namespace {

using quorlet::testing::CoordinatorRig;
using quorlet::testing::FakeHttp;
using quorlet::testing::Latch;
using quorlet::testing::Profile;

using Trigger = std::function<void(Coordinator&)>;

// The name is both the lookup key for StateRow and a part of the generated test name, so it may
// hold only letters, digits and underscores.
struct NamedTrigger {
  const char* name;
  Trigger press;
};

// The list is built on the first call and lives until the program ends, so the references that
// trigger() returns stay valid.
const std::vector<NamedTrigger>& triggers() {
  static const std::vector<NamedTrigger> all = {
      {"DictationKey", [](Coordinator& c) { c.toggle_dictation(DictationMode::Transcribe); }},
      {"TranslateKey", [](Coordinator& c) { c.toggle_dictation(DictationMode::Translate); }},
      {"HoldPressed", [](Coordinator& c) { (void)c.start_dictation(DictationMode::Transcribe); }},
      {"HoldReleased", [](Coordinator& c) { c.stop_recording(DictationMode::Transcribe); }},
      {"NotesKey", [](Coordinator& c) { c.toggle_note(); }},
  };
  return all;
}

const NamedTrigger& trigger(std::string_view name) {
  for (const auto& t : triggers()) {
    if (t.name == name) return t;
  }
  // A misspelt name in a row fails its test instead of pressing nothing, which the rows that
  // expect no change would accept.
  throw std::invalid_argument(std::string(name));
}

struct StateRow {
  const char* trigger;
  RecordingPhase from;
  RecordingPhase to;
  // The overlay states the trigger sends; empty when it changes nothing.
  std::vector<std::string> events;
};

// Reaches the phase by real key presses: one for Recording, two for Transcribing. The queued task
// is not run, so Transcribing lasts as long as the test needs. It returns void because the ASSERT
// macros require that.
void bring_to(CoordinatorRig& rig, RecordingPhase phase) {
  if (phase == RecordingPhase::Idle) return;
  rig.coordinator->toggle_dictation(DictationMode::Transcribe);
  if (phase == RecordingPhase::Transcribing) {
    rig.coordinator->toggle_dictation(DictationMode::Transcribe);
  }
  ASSERT_EQ(rig.coordinator->phase(), phase);
  // Drops the overlay events of the presses above, so that a row lists only what its own trigger
  // sends.
  rig.shell.clear_calls();
}

class StateTable : public ::testing::TestWithParam<StateRow> {};

TEST_P(StateTable, TriggerMovesThePhase) {
  const auto& row = GetParam();
  CoordinatorRig rig;
  bring_to(rig, row.from);
  // Counted after bring_to, since reaching Transcribing has already queued a task: such a row
  // starts at 1 and must stay at 1.
  const std::size_t tasks_before = rig.background.queued_tasks();

  trigger(row.trigger).press(*rig.coordinator);

  EXPECT_EQ(rig.coordinator->phase(), row.to);
  EXPECT_EQ(rig.overlay_states(), row.events);
  // Only the step from Recording to Transcribing queues work. A row that stays in Transcribing
  // ends in the same phase but must add no second task.
  const bool stopped =
      row.from == RecordingPhase::Recording && row.to == RecordingPhase::Transcribing;
  EXPECT_EQ(rig.background.queued_tasks(), tasks_before + (stopped ? 1 : 0));
}

using P = RecordingPhase;
const std::vector<std::string> k_recording = {"recording"};
const std::vector<std::string> k_transcribing = {"transcribing"};
const std::vector<std::string> k_nothing = {};

// Five triggers times three phases make 15 rows, and a new trigger needs three more. The toggling
// keys start when idle, stop when recording and do nothing while transcribing. The hold pair
// splits this: a press only starts and a release only stops, so a repeated press cannot end a
// recording. The test names come out like DictationKeyFromIdle and must stay unique.
INSTANTIATE_TEST_SUITE_P(
    Coordinator, StateTable,
    ::testing::Values(StateRow{"DictationKey", P::Idle, P::Recording, k_recording},
                      StateRow{"DictationKey", P::Recording, P::Transcribing, k_transcribing},
                      StateRow{"DictationKey", P::Transcribing, P::Transcribing, k_nothing},
                      StateRow{"TranslateKey", P::Idle, P::Recording, k_recording},
                      StateRow{"TranslateKey", P::Recording, P::Transcribing, k_transcribing},
                      StateRow{"TranslateKey", P::Transcribing, P::Transcribing, k_nothing},
                      StateRow{"HoldPressed", P::Idle, P::Recording, k_recording},
                      StateRow{"HoldPressed", P::Recording, P::Recording, k_nothing},
                      StateRow{"HoldPressed", P::Transcribing, P::Transcribing, k_nothing},
                      StateRow{"HoldReleased", P::Idle, P::Idle, k_nothing},
                      StateRow{"HoldReleased", P::Recording, P::Transcribing, k_transcribing},
                      StateRow{"HoldReleased", P::Transcribing, P::Transcribing, k_nothing},
                      StateRow{"NotesKey", P::Idle, P::Recording, k_recording},
                      StateRow{"NotesKey", P::Recording, P::Transcribing, k_transcribing},
                      StateRow{"NotesKey", P::Transcribing, P::Transcribing, k_nothing}),
    [](const auto& info) {
      return std::string(info.param.trigger) + "From" + std::string(phase_name(info.param.from));
    });

TEST(Coordinator, RecordingEventCarriesTheTimeTheCaptureBecameReady) {
  CoordinatorRig rig;
  // The clock is read on both sides of the press. The bounds are inclusive because all three
  // readings can fall in the same millisecond.
  const auto before = unix_millis();
  rig.coordinator->toggle_dictation(DictationMode::Transcribe);
  const auto after = unix_millis();

  const auto event = nlohmann::json::parse(rig.last_overlay_event());
  const auto started = event.at("started_at_ms").get<std::uint64_t>();
  EXPECT_GE(started, before);
  EXPECT_LE(started, after);
  // The state a page asks for must be the same JSON, byte for byte, as the event that was pushed
  // to it.
  EXPECT_EQ(overlay_state_to_json(rig.coordinator->overlay_state()).dump(),
            rig.last_overlay_event());
  EXPECT_TRUE(rig.shell.is_visible("overlay"));
}

TEST(Coordinator, FlowEndReturnsToIdle) {
  CoordinatorRig rig;
  rig.coordinator->toggle_dictation(DictationMode::Transcribe);
  rig.coordinator->toggle_dictation(DictationMode::Transcribe);
  rig.background.run_tasks();  // nothing was said: "Recording too short."

  EXPECT_EQ(rig.coordinator->phase(), RecordingPhase::Idle);
  // The phase is Idle already, but the overlay state stays the error until its timer fires.
  rig.background.fire_timers();
  EXPECT_EQ(rig.coordinator->overlay_state(), OverlayState::idle());
  rig.coordinator->toggle_dictation(DictationMode::Transcribe);
  EXPECT_EQ(rig.coordinator->phase(), RecordingPhase::Recording);
}

TEST(Coordinator, MicrophoneThatCannotOpenShowsItsErrorWithTheSessionAlreadyIdle) {
  CoordinatorRig rig({.has_device = false});
  rig.coordinator->toggle_dictation(DictationMode::Transcribe);

  // Checked before the timer fires: the error is only on display, and the session behind it is
  // over.
  EXPECT_EQ(rig.coordinator->phase(), RecordingPhase::Idle);
  EXPECT_EQ(rig.last_overlay_event(), R"({"state":"error","message":"no default input device"})");
  EXPECT_TRUE(rig.shell.is_visible("overlay"));
  // Comparing the whole list also proves that exactly one timer was set.
  EXPECT_EQ(rig.background.timer_delays(),
            std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(3400)});
  rig.background.fire_timers();
  EXPECT_FALSE(rig.shell.is_visible("overlay"));
}

TEST(Coordinator, ErrorTimerHidesTheOverlayEvenDuringTheNextRecording) {
  CoordinatorRig rig;
  rig.coordinator->toggle_dictation(DictationMode::Transcribe);
  rig.coordinator->toggle_dictation(DictationMode::Transcribe);
  rig.background.run_tasks();  // nothing was said: "Recording too short."
  ASSERT_EQ(rig.overlay_states().back(), "error");

  rig.coordinator->toggle_dictation(DictationMode::Transcribe);
  ASSERT_TRUE(rig.shell.is_visible("overlay"));
  // The error's timer outlives the error. It hides the window although a recording is running, but
  // it must not touch the recording itself.
  rig.background.fire_timers();

  EXPECT_FALSE(rig.shell.is_visible("overlay"));
  EXPECT_EQ(rig.coordinator->phase(), RecordingPhase::Recording);
}

TEST(Coordinator, OverlayStateAnswerNamesThePhase) {
  CoordinatorRig rig;
  EXPECT_EQ(phase_name(rig.coordinator->phase()), "Idle");
  rig.coordinator->toggle_dictation(DictationMode::Transcribe);
  EXPECT_EQ(phase_name(rig.coordinator->phase()), "Recording");
  rig.coordinator->toggle_dictation(DictationMode::Transcribe);
  EXPECT_EQ(phase_name(rig.coordinator->phase()), "Transcribing");
  EXPECT_EQ(rig.coordinator->overlay_state(), OverlayState::transcribing());
}

TEST(Coordinator, OverlayEventFailureIsLoggedAndTheSessionGoesOn) {
  CoordinatorRig rig;
  // From here the overlay window fails, so the recording event cannot be shown. The press must
  // still start the recording.
  rig.shell.fail_window("overlay", "window gone");
  rig.coordinator->toggle_dictation(DictationMode::Transcribe);
  EXPECT_EQ(rig.coordinator->phase(), RecordingPhase::Recording);
}

TEST(Coordinator, RacingPressesStartAtMostOneRecording) {
  // A single round could miss a bad interleaving of the two threads, so the race is run 50 times,
  // each on a fresh rig.
  for (int round = 0; round < 50; ++round) {
    CoordinatorRig rig;
    // Counts the two pressing threads and this one. None passes before all three have arrived,
    // which makes the presses overlap as closely as possible.
    Latch go(3);
    auto press = [&] {
      go.arrive_and_wait();
      rig.coordinator->toggle_dictation(DictationMode::Transcribe);
    };
    std::thread first(press);
    std::thread second(press);
    go.arrive_and_wait();
    first.join();
    second.join();

    // One press began the recording; the other stopped it, at once or once the microphone
    // was open.
    const auto states = rig.overlay_states();
    ASSERT_EQ(std::count(states.begin(), states.end(), "recording"), 1) << "round " << round;
    ASSERT_EQ(std::count(states.begin(), states.end(), "transcribing"), 1) << "round " << round;
    ASSERT_EQ(rig.coordinator->phase(), RecordingPhase::Transcribing);
    // Two tasks would mean that the same recording was sent for transcription twice.
    ASSERT_EQ(rig.background.queued_tasks(), 1u);
  }
}

TEST(Coordinator, StopWhileTheMicrophoneOpensIsCarriedOutOnceItIsReady) {
  // hold_start keeps the microphone's start call blocked, so the first press stays inside
  // toggle_dictation until release_start.
  CoordinatorRig rig({.hold_start = true});
  std::thread start([&] { rig.coordinator->toggle_dictation(DictationMode::Transcribe); });
  // Without this wait the press below could come before the one on the other thread and be the one
  // that starts the recording.
  while (!rig.audio->stream_open())
    std::this_thread::yield();

  // Read after the opening press has begun, so the check below shows that a state asked for during
  // opening carries the current time and not that of the key press.
  const auto before = unix_millis();
  const auto opening = rig.coordinator->overlay_state();
  EXPECT_EQ(opening.kind, OverlayState::Kind::Recording);
  EXPECT_GE(opening.started_at_ms, before);

  // The stop is only remembered: with the microphone still opening there is no recording to hand
  // over, so the phase stays and no task is queued.
  rig.coordinator->toggle_dictation(DictationMode::Translate);
  EXPECT_EQ(rig.coordinator->phase(), RecordingPhase::Recording);
  EXPECT_EQ(rig.background.queued_tasks(), 0u);

  rig.audio->release_start();
  // The remembered stop is carried out on the starting thread, so it is finished only after the
  // join.
  start.join();
  EXPECT_EQ(rig.coordinator->phase(), RecordingPhase::Transcribing);
  EXPECT_EQ(rig.overlay_states(), (std::vector<std::string>{"recording", "transcribing"}));

  // No audio was delivered, so the flow ends as too short.
  rig.background.run_tasks();
  EXPECT_EQ(rig.coordinator->phase(), RecordingPhase::Idle);
  EXPECT_EQ(rig.last_overlay_event(), R"({"state":"error","message":"Recording too short."})");
}

TEST(Coordinator, StopWhileAFailingMicrophoneOpensIsDropped) {
  CoordinatorRig rig({.start_error = "device busy", .hold_start = true});
  std::thread start([&] { rig.coordinator->toggle_dictation(DictationMode::Transcribe); });
  while (!rig.audio->stream_open())
    std::this_thread::yield();
  rig.coordinator->toggle_dictation(DictationMode::Transcribe);
  rig.audio->release_start();
  start.join();

  EXPECT_EQ(rig.coordinator->phase(), RecordingPhase::Idle);
  // The recording event is sent only once the microphone is ready. Here it never is, so the error
  // is the only event, and the remembered stop must not turn the failed start into a
  // transcription.
  EXPECT_EQ(rig.overlay_states(), std::vector<std::string>{"error"});
  EXPECT_EQ(rig.background.queued_tasks(), 0u);
}

// A note started by another thread just as a flow ends keeps its kind: the end of the old
// session must not reset parts of the new one.
TEST(Coordinator, ASessionStartedAsTheLastOneEndsKeepsItsKind) {
  CoordinatorRig rig;
  // Against a reset split across locks it fails within 2 to 50 rounds.
  for (int round = 0; round < 500; ++round) {
    // Opens a dictation session without a microphone or a key press, which leaves finish_session
    // as the only step that races.
    ASSERT_TRUE(rig.coordinator->try_begin(DictationMode::Transcribe));
    std::atomic<bool> go = false;
    std::thread ending([&] {
      while (!go) {
      }
      rig.coordinator->finish_session();
    });
    go = true;
    // Spins without yielding, to press the notes key as soon as Idle becomes visible. If the
    // ending thread still had fields to reset at that point, it would overwrite those of the new
    // note.
    while (rig.coordinator->phase() != RecordingPhase::Idle) {
    }
    rig.coordinator->toggle_note();  // starts a note
    // The old session's end must have run completely before the note is stopped, or a late reset
    // could slip past the check below.
    ending.join();
    rig.coordinator->toggle_note();  // and stops it
    rig.background.run_tasks();      // too short: a note opens an empty review, a dictation errs
    ASSERT_NE(rig.last_overlay_event(), R"({"state":"error","message":"Recording too short."})")
        << "round " << round;
    ASSERT_EQ(rig.coordinator->phase(), RecordingPhase::Idle);
  }
}

// The overlay page asks for the state every 0.7 s; an error must stay readable while it is
// on display, and give way to a new recording.
TEST(Coordinator, AnErrorIsTheOverlayStateUntilItsDisplayTimeEnds) {
  CoordinatorRig rig({.has_device = false});
  rig.coordinator->toggle_dictation(DictationMode::Transcribe);
  EXPECT_EQ(rig.coordinator->overlay_state(), OverlayState::error("no default input device"));
  rig.background.fire_timers();
  EXPECT_EQ(rig.coordinator->overlay_state(), OverlayState::idle());

  // Here the error comes from a finished flow, so a new recording can start while it is on
  // display.
  CoordinatorRig second;
  second.coordinator->toggle_dictation(DictationMode::Transcribe);
  second.coordinator->toggle_dictation(DictationMode::Transcribe);
  second.background.run_tasks();  // "Recording too short."
  EXPECT_EQ(second.coordinator->overlay_state().kind, OverlayState::Kind::Error);
  second.coordinator->toggle_dictation(DictationMode::Transcribe);
  EXPECT_EQ(second.coordinator->overlay_state().kind, OverlayState::Kind::Recording);
  // The old timer may hide the window, but the state it leaves behind must still be the
  // recording's.
  second.background.fire_timers();
  EXPECT_EQ(second.coordinator->overlay_state().kind, OverlayState::Kind::Recording);
}

TEST(Coordinator, ACopiedNoticeIsTheOverlayStateUntilItsDisplayTimeEnds) {
  CoordinatorRig rig;
  // Shown without a session, so the notice alone decides the overlay state.
  rig.coordinator->show_notice(OverlayState::copied("hello"));
  EXPECT_EQ(rig.last_overlay_event(), R"({"state":"copied","text":"hello"})");
  EXPECT_EQ(rig.coordinator->overlay_state(), OverlayState::copied("hello"));
  rig.background.fire_timers();
  EXPECT_EQ(rig.coordinator->overlay_state(), OverlayState::idle());
}

// The desktop program's objects, declared in the order main() declares them.
struct Program {
  // The HTTP client and the clipboard belong to the caller, so they outlive the program and the
  // clipboard can be read after it has quit.
  explicit Program(FakeHttp& http, platform::FakeClipboard& clipboard)
      : backend{{"http://backend.test", "anon"}, http}, clipboard(clipboard) {}
  // Members are built in this order and destroyed in reverse. The profile comes first because the
  // stores take its data directory, and the coordinator last because it is built from the objects
  // above it.
  Profile profile;
  platform::FakeAutostart autostart;
  stores::SettingsStore settings{profile.data_dir, profile.protector, autostart};
  stores::HistoryStore history{profile.data_dir};
  stores::SnippetStore snippets{profile.data_dir};
  supabase::Backend backend;
  platform::FakeShell shell;
  std::shared_ptr<platform::FakeAudioHost> audio = std::make_shared<platform::FakeAudioHost>();
  platform::FakeClipboard& clipboard;
  platform::FakeKeyboard keyboard;
  OwnedThreads background;
  std::shared_ptr<Coordinator> coordinator =
      Coordinator::create({shell,
                           audio,
                           clipboard,
                           keyboard,
                           {settings, history, snippets, profile.tokens, backend},
                           background});
  // What main() does once the window loop has ended.
  ~Program() {
    // The coordinator is shut down before the threads, so a transcription that ends in between
    // finds it already quitting. Both calls run while the members still exist, because a
    // destructor's body runs before they are destroyed.
    coordinator->shut_down();
    background.shut_down();
  }
};

TEST(Coordinator, QuittingDuringATranscriptionWaitsForItAndPastesNothing) {
  FakeHttp http;
  platform::FakeClipboard clipboard;
  // One latch reports that the request is on its way, the other holds back its answer, so the quit
  // is certain to fall between the two.
  Latch request_sent(1);
  Latch answer(1);
  http.on_request = [&](const HttpRequest&) {
    request_sent.count_down();
    answer.wait();
  };
  http.answer(200, R"({"text":"hello world"})");
  // Declared outside the block so that it can be joined after the program is gone.
  std::thread late_answer;
  {
    Program program(http, clipboard);
    // A signed-out flow would end with an error and send no request, and request_sent would never
    // be counted down.
    program.profile.sign_in("a1", "r1", "ada@x");
    program.coordinator->toggle_dictation(DictationMode::Transcribe);
    // One second at 16 kHz, long enough not to be refused as too short.
    const std::vector<float> speech(16000, 0.125f);
    program.audio->deliver(std::span<const float>(speech));
    program.coordinator->toggle_dictation(DictationMode::Transcribe);
    request_sent.wait();
    // The answer has to come from another thread, because this one will be inside ~Program by
    // then, waiting for the transcription. The 50 ms give the quit time to begin first.
    late_answer = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      answer.count_down();
    });
  }  // quits mid-transcription
  late_answer.join();
  EXPECT_TRUE(clipboard.writes.empty());
}

}  // namespace
}  // namespace quorlet::coordinator
