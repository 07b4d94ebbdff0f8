#pragma once

// The text path of a recording: upload, transcript, polish, translation, snippets, history.
// Free of windows and sessions, so the desktop flow and the command line share it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "coordinator/session.h"
#include "core/error.h"
#include "polish/polish.h"
#include "stores/history.h"
#include "stores/settings.h"
#include "stores/snippets.h"
#include "stores/token_store.h"
#include "supabase/backend.h"

namespace quorlet::coordinator {

// Half a second: nothing shorter is uploaded.
inline constexpr std::size_t MIN_RECORDING_SAMPLES = 8000;
// A quarter of a second of silence in front of every upload.
inline constexpr std::size_t LEAD_IN_SILENCE_SAMPLES = 4000;

struct TextServices {
  stores::SettingsStore& settings;
  stores::HistoryStore& history;
  stores::SnippetStore& snippets;
  stores::TokenStore& tokens;
  const supabase::Backend& backend;
};

// Shows an error without ending the flow (a sign-in gate's refusal).
using ShowError = std::function<void(const std::string& message)>;

// The settings file, or the defaults when it cannot be read.
stores::Settings settings_snapshot(stores::SettingsStore& settings);

// What the model polish makes of the settings; a value this version does not know means no
// polish, and the concise style.
polish::PolishLevel polish_level(stores::Choice<stores::EnhancementLevel> level);
polish::PolishStyle polish_style(stores::Choice<stores::PolishStyle> style);

// The trimmed transcript of a recording (lead-in added here), possibly empty, or the error to
// show: the sign-in refusal or the transcription's own text.
Result<std::string> transcribe_samples(const TextServices& services,
                                       const stores::Settings& settings,
                                       std::span<const float> samples);

// The rule-based cleanup and, when the settings ask for it, the model polish. A cloud polish
// without sign-in shows the gate's error and polishes by the rules only. Throws when the polish
// itself breaks; callers choose their fallback.
std::string polish_with_settings(const TextServices& services, const stores::Settings& settings,
                                 std::string_view text, const ShowError& show_error);

// The spoken instruction of an Ask recording, repaired and trimmed, or the error that ends the
// request: "Recording too short.", the transcription's, or "No speech detected.".
Result<std::string> transcribe_instruction(const TextServices& services,
                                           const stores::Settings& settings,
                                           std::span<const float> samples);

struct DictationText {
  std::string text;
  bool translated = false;
};

// The whole text path of a dictation recording: transcript, polish, translation, snippet and
// history, as the desktop flow and the command line run it. Gate refusals that do not end the
// dictation go to `show_error`; the error is the one that ends it ("No speech detected.", the
// transcription's, or the translation's with its prefix; nothing is recorded then).
Result<DictationText> dictate_recording(const TextServices& services,
                                        const stores::Settings& settings,
                                        std::span<const float> samples, DictationMode mode,
                                        std::uint64_t duration_ms, const ShowError& show_error);

}  // namespace quorlet::coordinator
