/*
 * Takes one recording session at a time from start to result. A start claims the session through
 * begin and opens the microphone in begin_capture; stop_recording then moves it on and hands
 * process_recording to the background, which passes the samples to the note, ask or dictation flow
 * and ends the session with finish_session. Session, notice and draft share one non-recursive
 * mutex, which is released before emit_state, the shell or a flow is called, since those paths
 * lock it again. Background tasks hold the coordinator through shared_from_this, so it has to be
 * owned by the pointer that create returns.
 */
#include "coordinator/coordinator.h"

#include "core/clock.h"
#include "core/log.h"
#include "core/unicode.h"
#include "output/text_output.h"
#include "stores/notes.h"

namespace quorlet::coordinator {

std::shared_ptr<Coordinator> Coordinator::create(Services services) {
  return std::shared_ptr<Coordinator>(new Coordinator(std::move(services)));
}

std::optional<std::uint64_t> Coordinator::begin(DictationMode mode, Kind kind) {
  std::lock_guard lock(mutex_);
  if (state_.quitting || state_.session.phase != RecordingPhase::Idle) return std::nullopt;
  state_.session = Session{};
  state_.session.phase = RecordingPhase::Recording;
  state_.session.mode = mode;
  state_.session.is_note = kind == Kind::Note;
  state_.session.is_ask = kind == Kind::Ask;
  // The counter lives outside Session and survives the reset above, so the first session gets 1
  // and the next 2.
  state_.session.number = ++state_.sessions_begun;
  return state_.session.number;
}

bool Coordinator::try_begin(DictationMode mode, bool is_note) {
  return begin(mode, is_note ? Kind::Note : Kind::Dictation).has_value();
}

bool Coordinator::start_dictation(DictationMode mode) {
  if (!try_begin(mode)) return false;
  begin_capture();
  return true;
}

void Coordinator::toggle_dictation(DictationMode mode) {
  // A refused start means that a session is running or the program is quitting. The stop also ends
  // a note or ask recording, which keeps its kind, and does nothing while a recording is being
  // transcribed.
  if (!start_dictation(mode)) stop_recording(mode);
}

void Coordinator::toggle_note() {
  if (!try_begin(DictationMode::Transcribe, true)) {
    stop_recording(DictationMode::Transcribe);
    return;
  }
  begin_capture();
}

std::optional<AskStart> Coordinator::begin_ask(
    const std::function<void(std::uint64_t session)>& begun) {
  const auto number = begin(DictationMode::Transcribe, Kind::Ask);
  if (!number) return std::nullopt;
  // Runs without the lock, so the callback may use the coordinator. A stop it triggers waits in
  // pending_stop, as the capture is not ready yet.
  begun(*number);
  return AskStart{*number, begin_capture()};
}

bool Coordinator::begin_capture() {
  auto capture = audio::start_capture(services_.audio_host);
  if (!capture) {
    // Back to Idle first, because overlay_state reports a notice only while idle. The reset also
    // drops a stop that was waiting for the microphone.
    finish_session();
    show_error(capture.error().text);
    return false;
  }
  const auto started_at = unix_millis();
  std::optional<DictationMode> waiting_stop;
  {
    std::lock_guard lock(mutex_);
    auto& session = state_.session;
    session.capture = std::move(*capture);
    session.capture_started = std::chrono::steady_clock::now();
    session.started_at_ms = started_at;
    // Set under the same lock that collects the waiting stop. A stop therefore either comes
    // earlier and is picked up by the exchange, or comes later and proceeds by itself; with two
    // separate locks it could fall in between and be lost.
    session.capture_ready = true;
    waiting_stop = std::exchange(session.pending_stop, std::nullopt);
  }
  emit_state(OverlayState::recording(started_at));
  // Comes after the recording event, so that the page is told of recording before transcribing.
  if (waiting_stop) stop_recording(*waiting_stop);
  return true;
}

void Coordinator::stop_recording(DictationMode mode) {
  {
    std::lock_guard lock(mutex_);
    auto& session = state_.session;
    if (session.phase != RecordingPhase::Recording) return;
    if (!session.capture_ready) {
      session.pending_stop = mode;
      return;
    }
    // Check and change share one lock, so of two stops only the first starts a processing task.
    session.phase = RecordingPhase::Transcribing;
    // The stop decides the mode: a dictation begun in one mode and stopped in another is processed
    // in the second.
    session.mode = mode;
  }
  emit_state(OverlayState::transcribing());
  services_.background.run([self = shared_from_this()] { self->process_recording(); });
}

void Coordinator::finish_session() {
  std::lock_guard lock(mutex_);
  // The capture, if any is left, is stopped by its handle's destructor.
  state_.session = Session{};
}

Coordinator::Recording Coordinator::take_recording() {
  std::lock_guard lock(mutex_);
  auto& session = state_.session;
  // The exchange empties the session's optional, which a plain move would leave engaged with a
  // moved-from handle. The phase stays Transcribing, so no new session can begin until
  // finish_session.
  return Recording{std::exchange(session.capture, std::nullopt), session.mode, session.is_note,
                   session.is_ask, std::exchange(session.capture_started, std::nullopt)};
}

void Coordinator::shut_down() {
  std::lock_guard lock(mutex_);
  state_.quitting = true;
}

void Coordinator::emit_state(const OverlayState& state) {
  auto& shell = services_.shell;
  switch (state.kind) {
    case OverlayState::Kind::Idle:
    case OverlayState::Kind::Done:
      coordinator::hide_overlay(shell);
      break;
    case OverlayState::Kind::Recording:
    case OverlayState::Kind::Transcribing:
      show_overlay(shell);
      break;
    case OverlayState::Kind::Copied:
    case OverlayState::Kind::Error:
      show_overlay(shell);
      break;
  }
  // Any other state replaces the notice, so a later idle poll does not bring it back. Error and
  // Copied keep it, as show_notice has stored it just before.
  if (state.kind != OverlayState::Kind::Error && state.kind != OverlayState::Kind::Copied) {
    std::lock_guard lock(mutex_);
    state_.shown_notice.reset();
  }
  if (auto sent = shell.emit(k_overlay_window, k_overlay_event, overlay_state_to_json(state));
      !sent) {
    log::warn(log::k_coordinator, "emit overlay failed: {}", sent.error().text);
  }
}

void Coordinator::show_error(const std::string& message) {
  show_notice(OverlayState::error(message));
}

void Coordinator::show_notice(const OverlayState& notice) {
  std::uint64_t number = 0;
  {
    std::lock_guard lock(mutex_);
    if (state_.quitting) return;
    state_.shown_notice = notice;
    number = ++state_.notice_number;
  }
  emit_state(notice);
  // Hides whatever the session is doing by then; the next state event shows it again.
  services_.background.run_after(ERROR_DISPLAY_TIME, [self = shared_from_this(), number] {
    {
      std::lock_guard lock(self->mutex_);
      if (self->state_.notice_number == number) self->state_.shown_notice.reset();
    }
    coordinator::hide_overlay(self->services_.shell);
  });
}

void Coordinator::hide_overlay() {
  coordinator::hide_overlay(services_.shell);
}

RecordingPhase Coordinator::phase() const {
  std::lock_guard lock(mutex_);
  return state_.session.phase;
}

OverlayState Coordinator::overlay_state() const {
  std::lock_guard lock(mutex_);
  const auto& session = state_.session;
  switch (session.phase) {
    case RecordingPhase::Idle:
      // A notice raised while the phase is still Transcribing, as process_note does on a failure,
      // is reported here only once finish_session has run.
      return state_.shown_notice.value_or(OverlayState::idle());
    case RecordingPhase::Recording:
      // Between begin and the end of begin_capture there is no start time yet, so the current time
      // stands in.
      return OverlayState::recording(session.started_at_ms.value_or(unix_millis()));
    case RecordingPhase::Transcribing:
      return OverlayState::transcribing();
  }
  return OverlayState::idle();
}

std::optional<NoteDraft> Coordinator::note_draft() const {
  std::lock_guard lock(mutex_);
  return state_.note_draft;
}

void Coordinator::open_note_review(std::string_view text) {
  NoteDraft draft;
  draft.body = std::string(unicode::trim(text));
  draft.title = stores::derive_title(draft.body);
  {
    std::lock_guard lock(mutex_);
    // Stored before the events go out, so a page that asks through note_draft finds the same
    // draft.
    state_.note_draft = draft;
  }

  const auto payload = note_draft_to_json(draft);
  auto& shell = services_.shell;
  // A failed emit skips raising the window, but the broadcast and the hiding of the overlay still
  // follow.
  if (shell.emit(k_note_review_window, k_note_draft_event, payload)) {
    (void)shell.show(k_note_review_window);
    (void)shell.unminimize(k_note_review_window);
    (void)shell.set_always_on_top(k_note_review_window, true);
    (void)shell.focus(k_note_review_window);
  }
  // A page that subscribed after the first copy still receives this one.
  shell.emit_all(k_note_draft_event, payload);
  hide_overlay();
}

ShowError Coordinator::error_shower() {
  return [self = shared_from_this()](const std::string& message) { self->show_error(message); };
}

void Coordinator::process_recording() {
  auto recording = take_recording();
  if (!recording.capture) {
    finish_session();
    return;
  }
  const auto samples = audio::stop_capture(std::move(*recording.capture));
  // Measured on the steady clock, so a change of the system time does not distort it: a capture
  // started 12.5 seconds ago gives 12500. Without a start time it is 0.
  const std::uint64_t duration_ms =
      recording.capture_started
          ? static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - *recording.capture_started)
                    .count())
          : 0;
  if (recording.is_note) {
    process_note(samples);
  } else if (recording.is_ask) {
    process_ask(samples, duration_ms);
  } else {
    process_dictation(samples, recording.mode, duration_ms);
  }
}

void Coordinator::process_note(std::span<const float> samples) {
  // A note that is too short still opens the review, with an empty draft to type into; exactly
  // MIN_RECORDING_SAMPLES is long enough to transcribe.
  if (samples.size() < MIN_RECORDING_SAMPLES) {
    open_note_review("");
    finish_session();
    return;
  }
  const auto settings = settings_snapshot(services_.text.settings);
  auto transcript = transcribe_samples(services_.text, settings, samples);
  if (!transcript) {
    show_error(transcript.error().text);
    finish_session();
    return;
  }
  std::string text = std::move(*transcript);
  if (!text.empty()) {
    try {
      // If this throws, the assignment does not happen and the review opens with the unpolished
      // transcript.
      text = polish_with_settings(services_.text, settings, text, error_shower());
    } catch (const std::exception& failure) {
      log::warn(log::k_coordinator, "notes polish pipeline failed: {}", failure.what());
    }
  }
  open_note_review(text);
  finish_session();
}

void Coordinator::process_ask(std::span<const float> samples, std::uint64_t duration_ms) {
  const auto settings = settings_snapshot(services_.text.settings);
  const auto instruction = transcribe_instruction(services_.text, settings, samples);
  if (!instruction) {
    show_error(instruction.error().text);
  } else if (services_.ask_flow) {
    // Runs on this thread, and the phase stays Transcribing until it returns, so no other
    // recording can begin meanwhile.
    services_.ask_flow(*this, *instruction, settings, duration_ms);
  }
  finish_session();
}

void Coordinator::process_dictation(std::span<const float> samples, DictationMode mode,
                                    std::uint64_t duration_ms) {
  if (samples.size() < MIN_RECORDING_SAMPLES) {
    finish_session();
    show_error("Recording too short.");
    return;
  }
  const auto settings = settings_snapshot(services_.text.settings);
  auto result =
      dictate_recording(services_.text, settings, samples, mode, duration_ms, error_shower());
  if (!result) {
    show_error(result.error().text);
    finish_session();
    return;
  }
  // Read after the transcription, because the person may quit while it runs.
  const bool quitting = [this] {
    std::lock_guard lock(mutex_);
    return state_.quitting;
  }();
  // Kept in the history, but nothing is typed into a desktop the user has just left.
  bool only_copied = false;
  if (settings.auto_paste && !quitting) {
    if (auto pasted = output::paste_text(services_.clipboard, services_.keyboard, result->text);
        !pasted) {
      log::warn(log::k_coordinator, "paste failed: {}", pasted.error().text);
      // Only a failed paste that left the text on the clipboard leads to the copied notice; any
      // other failure is logged and ends as done.
      only_copied = pasted.error().copied;
    }
  }
  if (only_copied) {
    show_notice(OverlayState::copied(result->text));
  } else {
    emit_state(OverlayState::done(result->text));
  }
  // The notice is kept outside Session and survives this reset, after which overlay_state can
  // report it.
  finish_session();
}

}  // namespace quorlet::coordinator
