#pragma once

// The one recording session: who may start or stop it, the microphone, the overlay, and the
// hand-over of a stopped recording to its flow.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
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
#include "stores/settings.h"

namespace quorlet::coordinator {

class Coordinator;

// The flow of a stopped Ask session, which lives above the coordinator: it gets the cleaned-up
// transcript (the spoken instruction), the settings snapshot and the recording's duration, and
// returns when the request has been answered; the session then ends.
using AskFlow = std::function<void(Coordinator& coordinator, const std::string& instruction,
                                   const stores::Settings& settings, std::uint64_t duration_ms)>;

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
  // Without it an Ask recording ends after its transcription.
  AskFlow ask_flow = {};
};

// An Ask session that began: its number, and whether the microphone runs.
struct AskStart {
  std::uint64_t session = 0;
  bool recording = false;
};

class Coordinator : public std::enable_shared_from_this<Coordinator> {
 public:
  // Shared by the shell, the commands, the tray and every processing thread; the services must
  // outlive all of them.
  static std::shared_ptr<Coordinator> create(Services services);

  // Idle → Recording with a fresh session of this kind, as one test-and-set.
  bool try_begin(DictationMode mode, bool is_note = false);
  // Starts a dictation when idle; true when this call began the session, even if the
  // microphone then failed to open.
  bool start_dictation(DictationMode mode);
  void toggle_dictation(DictationMode mode);
  void toggle_note();
  // Idle → Recording of an Ask session, then the microphone; `begun` learns the session's
  // number before the microphone opens, so before its recording can end. None when another
  // session runs.
  std::optional<AskStart> begin_ask(const std::function<void(std::uint64_t session)>& begun);
  // Recording → Transcribing and the processing thread. A stop that arrives while the
  // microphone is still opening is kept and carried out by the start once the capture runs.
  void stop_recording(DictationMode mode);
  void finish_session();

  void emit_state(const OverlayState& state);
  void hide_overlay();
  // Shows the error state; the overlay page is told it until the display time is up.
  void show_error(const std::string& message);
  // Likewise for a state that ends a session with a word to the person (error, copied).
  void show_notice(const OverlayState& notice);

  RecordingPhase phase() const;
  // What the overlay page shows when it asks: the phase, or while idle, an error or a notice
  // that is still on display (the page polls, and must not blank it before its time is up).
  OverlayState overlay_state() const;
  std::optional<NoteDraft> note_draft() const;

  // Makes the draft from a transcript, hands it to the review window and hides the overlay.
  void open_note_review(std::string_view text);

  // The body of the processing thread.
  void process_recording();

  // The program is quitting: a flow still running finishes without pasting or showing
  // anything, and nothing new starts.
  void shut_down();

 private:
  explicit Coordinator(Services services) : services_(std::move(services)) {}

  // Everything a session is, under one lock: every transition takes it once, so no start can
  // slip between the parts of a reset.
  struct Session {
    RecordingPhase phase = RecordingPhase::Idle;
    DictationMode mode = DictationMode::Transcribe;
    bool is_note = false;
    bool is_ask = false;
    std::uint64_t number = 0;
    // A stop that arrives while the microphone opens waits here for the start.
    bool capture_ready = false;
    std::optional<DictationMode> pending_stop;
    std::optional<audio::CaptureHandle> capture;
    std::optional<std::chrono::steady_clock::time_point> capture_started;
    std::optional<std::uint64_t> started_at_ms;
  };
  // What a stopped recording hands to its flow.
  struct Recording {
    std::optional<audio::CaptureHandle> capture;
    DictationMode mode = DictationMode::Transcribe;
    bool is_note = false;
    bool is_ask = false;
    std::optional<std::chrono::steady_clock::time_point> capture_started;
  };
  // The parts that outlive a session.
  struct Shared {
    Session session;
    std::optional<NoteDraft> note_draft;
    std::uint64_t sessions_begun = 0;
    // The notice on display and its number, so that a timer hides only its own notice.
    std::optional<OverlayState> shown_notice;
    std::uint64_t notice_number = 0;
    bool quitting = false;
  };

  enum class Kind { Dictation, Note, Ask };
  // The test-and-set of every start; the new session's number, or none when one runs.
  std::optional<std::uint64_t> begin(DictationMode mode, Kind kind);
  // True when the microphone runs.
  bool begin_capture();
  Recording take_recording();
  void process_ask(std::span<const float> samples, std::uint64_t duration_ms);
  void process_note(std::span<const float> samples);
  void process_dictation(std::span<const float> samples, DictationMode mode,
                         std::uint64_t duration_ms);
  ShowError error_shower();

  Services services_;
  mutable std::mutex mutex_;
  Shared state_;
};

}  // namespace quorlet::coordinator
