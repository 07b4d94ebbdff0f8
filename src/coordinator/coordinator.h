#pragma once

// The one recording session: who may start or stop it, the microphone, the overlay, and the
// hand-over of a stopped recording to its flow.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "audio/capture.h"
#include "coordinator/background.h"
#include "coordinator/dictation_text.h"
#include "coordinator/overlay.h"
#include "coordinator/session.h"
#include "platform/audio_host.h"
#include "platform/clipboard.h"
#include "platform/keyboard.h"
#include "platform/shell.h"

namespace quorlet::coordinator {

inline constexpr std::chrono::milliseconds ERROR_DISPLAY_TIME{3400};
inline constexpr std::string_view k_note_review_window = "note_review";
inline constexpr std::string_view k_note_draft_event = "note-draft";

struct Services {
  platform::Shell& shell;
  std::shared_ptr<platform::AudioHost> audio_host;
  platform::Clipboard& clipboard;
  platform::Keyboard& keyboard;
  TextServices text;
  Background& background;
};

// One value under its own lock, held only for a single read or write.
template <class T>
class Guarded {
 public:
  explicit Guarded(T value = T{}) : value_(std::move(value)) {}
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // The value, leaving `T{}` behind.
  T take() {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, T{});
  }
  template <class F>
  auto with(F&& f) {
    std::lock_guard lock(mutex_);
    return f(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_;
};

class Coordinator : public std::enable_shared_from_this<Coordinator> {
 public:
  // Shared by the shell, the commands, the tray and every processing thread; the services must
  // outlive all of them.
  static std::shared_ptr<Coordinator> create(Services services);

  // Idle → Recording, as one test-and-set; the mode is set afterwards.
  bool try_begin(DictationMode mode);
  // Starts a dictation when idle; true when this call began the session, even if the
  // microphone then failed to open.
  bool start_dictation(DictationMode mode);
  void toggle_dictation(DictationMode mode);
  void toggle_note();
  // Recording → Transcribing and the processing thread. A stop that arrives while the
  // microphone is still opening is kept and carried out by the start once the capture runs.
  void stop_recording(DictationMode mode);
  void finish_session();

  void emit_state(const OverlayState& state);
  void hide_overlay();

  RecordingPhase phase() const;
  // What the overlay page shows when it asks: derived from the phase alone.
  OverlayState overlay_state() const;
  std::optional<NoteDraft> note_draft() const;

  // Makes the draft from a transcript, hands it to the review window and hides the overlay.
  void open_note_review(std::string_view text);

  // The body of the processing thread.
  void process_recording();

 private:
  explicit Coordinator(Services services) : services_(std::move(services)) {}

  // The phase and what a stop needs to know about the start; one lock, so that a stop can
  // never slip between the microphone becoming ready and the start looking for a waiting stop.
  struct PhaseState {
    RecordingPhase phase = RecordingPhase::Idle;
    bool capture_ready = false;
    std::optional<DictationMode> pending_stop;
  };

  void begin_capture();
  void process_note(const stores::Settings& settings, std::string text);
  void process_dictation(const stores::Settings& settings, std::string text,
                         std::string_view transcript, DictationMode mode,
                         std::uint64_t duration_ms);
  ShowError error_shower();

  Services services_;
  Guarded<PhaseState> phase_;
  Guarded<DictationMode> mode_{DictationMode::Transcribe};
  Guarded<bool> is_note_{false};
  Guarded<std::optional<audio::CaptureHandle>> capture_;
  Guarded<std::optional<std::chrono::steady_clock::time_point>> capture_started_;
  Guarded<std::optional<std::uint64_t>> started_at_ms_;
  Guarded<std::optional<NoteDraft>> note_draft_;
};

}  // namespace quorlet::coordinator
