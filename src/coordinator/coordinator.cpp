#include "coordinator/coordinator.h"

#include "cleanup/mojibake.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/unicode.h"
#include "output/text_output.h"
#include "stores/notes.h"

namespace quorlet::coordinator {

std::shared_ptr<Coordinator> Coordinator::create(Services services) {
  return std::shared_ptr<Coordinator>(new Coordinator(std::move(services)));
}

bool Coordinator::try_begin(DictationMode mode) {
  const bool began = phase_.with([](PhaseState& state) {
    if (state.phase != RecordingPhase::Idle) return false;
    state = {RecordingPhase::Recording, false, std::nullopt};
    return true;
  });
  if (began) mode_.set(mode);
  return began;
}

bool Coordinator::start_dictation(DictationMode mode) {
  if (!try_begin(mode)) return false;
  is_note_.set(false);
  begin_capture();
  return true;
}

void Coordinator::toggle_dictation(DictationMode mode) {
  if (!start_dictation(mode)) stop_recording(mode);
}

void Coordinator::toggle_note() {
  if (!try_begin(DictationMode::Transcribe)) {
    stop_recording(DictationMode::Transcribe);
    return;
  }
  is_note_.set(true);
  begin_capture();
}

void Coordinator::begin_capture() {
  auto capture = audio::start_capture(services_.audio_host);
  if (!capture) {
    finish_session();
    emit_state(OverlayState::error(capture.error().text));
    return;
  }
  capture_.set(std::move(*capture));
  capture_started_.set(std::chrono::steady_clock::now());
  const auto started_at = unix_millis();
  started_at_ms_.set(started_at);
  emit_state(OverlayState::recording(started_at));

  const auto waiting_stop = phase_.with([](PhaseState& state) {
    state.capture_ready = true;
    return std::exchange(state.pending_stop, std::nullopt);
  });
  if (waiting_stop) stop_recording(*waiting_stop);
}

void Coordinator::stop_recording(DictationMode mode) {
  const bool stopped = phase_.with([mode](PhaseState& state) {
    if (state.phase != RecordingPhase::Recording) return false;
    if (!state.capture_ready) {
      state.pending_stop = mode;
      return false;
    }
    state.phase = RecordingPhase::Transcribing;
    return true;
  });
  if (!stopped) return;
  mode_.set(mode);
  emit_state(OverlayState::transcribing());
  services_.background.run([self = shared_from_this()] { self->process_recording(); });
}

void Coordinator::finish_session() {
  phase_.set(PhaseState{});
  mode_.set(DictationMode::Transcribe);
  is_note_.set(false);
  capture_started_.set(std::nullopt);
  started_at_ms_.set(std::nullopt);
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
    case OverlayState::Kind::Error:
      show_overlay(shell);
      // Hides whatever the session is doing by then; the next state event shows it again.
      services_.background.run_after(ERROR_DISPLAY_TIME, [self = shared_from_this()] {
        coordinator::hide_overlay(self->services_.shell);
      });
      break;
  }
  if (auto sent = shell.emit(k_overlay_window, k_overlay_event, overlay_state_to_json(state));
      !sent) {
    log::warn(log::k_coordinator, "emit overlay failed: {}", sent.error().text);
  }
}

void Coordinator::hide_overlay() {
  coordinator::hide_overlay(services_.shell);
}

RecordingPhase Coordinator::phase() const {
  return phase_.get().phase;
}

OverlayState Coordinator::overlay_state() const {
  switch (phase()) {
    case RecordingPhase::Idle:
      return OverlayState::idle();
    case RecordingPhase::Recording:
      return OverlayState::recording(started_at_ms_.get().value_or(unix_millis()));
    case RecordingPhase::Transcribing:
      return OverlayState::transcribing();
  }
  return OverlayState::idle();
}

std::optional<NoteDraft> Coordinator::note_draft() const {
  return note_draft_.get();
}

void Coordinator::open_note_review(std::string_view text) {
  NoteDraft draft;
  draft.body = std::string(unicode::trim(text));
  draft.title = stores::derive_title(draft.body);
  note_draft_.set(draft);

  const auto payload = note_draft_to_json(draft);
  auto& shell = services_.shell;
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
  return [self = shared_from_this()](const std::string& message) {
    self->emit_state(OverlayState::error(message));
  };
}

void Coordinator::process_recording() {
  auto capture = capture_.take();
  if (!capture) {
    finish_session();
    return;
  }
  const auto samples = audio::stop_capture(std::move(*capture));
  const bool is_note = is_note_.get();

  if (samples.size() < MIN_RECORDING_SAMPLES) {
    if (is_note) {
      open_note_review("");
      finish_session();
    } else {
      finish_session();
      emit_state(OverlayState::error("Recording too short."));
    }
    return;
  }

  const auto settings = settings_snapshot(services_.text.settings);
  const auto mode = mode_.get();
  const auto started = capture_started_.take();
  const std::uint64_t duration_ms =
      started ? static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - *started)
                                               .count())
              : 0;

  auto transcript = transcribe_samples(services_.text, settings, samples);
  if (!transcript) {
    emit_state(OverlayState::error(transcript.error().text));
    finish_session();
    return;
  }
  if (transcript->empty()) {
    if (is_note) {
      open_note_review("");
    } else {
      emit_state(OverlayState::error("No speech detected."));
    }
    finish_session();
    return;
  }
  auto text = std::string(unicode::trim(cleanup::repair_mojibake(*transcript)));

  if (is_note) {
    process_note(settings, std::move(text));
  } else {
    process_dictation(settings, std::move(text), *transcript, mode, duration_ms);
  }
  finish_session();
}

void Coordinator::process_note(const stores::Settings& settings, std::string text) {
  try {
    text = polish_with_settings(services_.text, settings, text, error_shower());
  } catch (const std::exception& failure) {
    log::warn(log::k_coordinator, "notes polish pipeline failed: {}", failure.what());
  }
  open_note_review(text);
}

void Coordinator::process_dictation(const stores::Settings& settings, std::string text,
                                    std::string_view transcript, DictationMode mode,
                                    std::uint64_t duration_ms) {
  auto result = finish_dictation_text(services_.text, settings, text, transcript, mode, duration_ms,
                                      error_shower());
  if (!result) {
    emit_state(OverlayState::error(result.error().text));
    return;
  }
  if (settings.auto_paste) {
    if (auto pasted = output::paste_text(services_.clipboard, services_.keyboard, result->text);
        !pasted) {
      log::warn(log::k_coordinator, "paste failed: {}", pasted.error().text);
    }
  }
  emit_state(OverlayState::done(result->text));
}

}  // namespace quorlet::coordinator
