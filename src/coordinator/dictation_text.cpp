/*
 * Turns recorded samples into finished text and holds the fallbacks for each step that can fail.
 * dictate_recording runs the chain: transcription, polish, optional translation, snippet lookup,
 * then history, with each step working on the text the previous one left. A failed transcription
 * or translation ends the run, whereas a failed polish falls back to the raw transcript. An Ask
 * instruction takes the same transcription step but stops there. Settings are passed in by the
 * caller, so one run sees a single consistent set of them.
 */
#include "coordinator/dictation_text.h"

#include <exception>
#include <vector>

#include "audio/wav.h"
#include "auth/session.h"
#include "coordinator/transcribe_recording.h"
#include "coordinator/transcription_options.h"
#include "coordinator/translation.h"
#include "core/log.h"
#include "core/unicode.h"
#include "polish/providers.h"

namespace quorlet::coordinator {

stores::Settings settings_snapshot(stores::SettingsStore& settings) {
  auto loaded = settings.load_settings();
  return loaded ? std::move(*loaded) : stores::default_settings();
}

// An unknown stored value goes through value_or before the switch, so it takes the None case like
// an explicit None. The return after the switch covers a value that matches no enumerator.
polish::PolishLevel polish_level(stores::Choice<stores::EnhancementLevel> level) {
  switch (level.known().value_or(stores::EnhancementLevel::None)) {
    case stores::EnhancementLevel::None:
      return polish::PolishLevel::None;
    case stores::EnhancementLevel::Soft:
      return polish::PolishLevel::Soft;
    case stores::EnhancementLevel::Medium:
      return polish::PolishLevel::Medium;
    case stores::EnhancementLevel::High:
      return polish::PolishLevel::High;
  }
  return polish::PolishLevel::None;
}

polish::PolishStyle polish_style(stores::Choice<stores::PolishStyle> style) {
  switch (style.known().value_or(stores::PolishStyle::Concise)) {
    case stores::PolishStyle::Concise:
      return polish::PolishStyle::Concise;
    case stores::PolishStyle::VibeCoding:
      return polish::PolishStyle::VibeCoding;
    // The settings have four styles and the polish has three, so Formal and Professional share
    // one.
    case stores::PolishStyle::Formal:
    case stores::PolishStyle::Professional:
      return polish::PolishStyle::Formal;
  }
  return polish::PolishStyle::Concise;
}

Result<std::string> transcribe_samples(const TextServices& services,
                                       const stores::Settings& settings,
                                       std::span<const float> samples) {
  // The silence sits in front of the samples in a new buffer, so the caller's span stays
  // untouched. A recording of 8000 samples goes out as 4000 + 8000 = 12000.
  std::vector<float> audio(LEAD_IN_SILENCE_SAMPLES, 0.0f);
  audio.insert(audio.end(), samples.begin(), samples.end());

  std::optional<std::string> refusal;
  // Signing in is checked before the upload, and the refusal becomes this function's error instead
  // of going to a ShowError callback. The dereference below relies on the gate calling its
  // callback before it returns false.
  if (!auth::require_sign_in(services.tokens, "Cloud transcription",
                             [&](const std::string& message) { refusal = message; })) {
    return Error{*refusal};
  }
  auto transcript = transcribe_recording(services.backend, services.tokens, audio,
                                         transcription_options(settings));
  if (!transcript) return transcript.error();
  return std::string(unicode::trim(*transcript));
}

Result<std::string> transcribe_instruction(const TextServices& services,
                                           const stores::Settings& settings,
                                           std::span<const float> samples) {
  // Measured on the bare recording, before transcribe_samples adds the lead-in. Checked
  // afterwards, 4000 samples of speech would already reach the 8000 limit.
  if (samples.size() < MIN_RECORDING_SAMPLES) return Error{"Recording too short."};
  auto transcript = transcribe_samples(services, settings, samples);
  if (!transcript) return transcript.error();
  if (transcript->empty()) return Error{"No speech detected."};
  return std::string(unicode::trim(*transcript));
}

std::string polish_with_settings(const TextServices& services, const stores::Settings& settings,
                                 std::string_view text, const ShowError& show_error) {
  auto level = polish_level(settings.enhancement_level);
  // The order of the conditions matters: the gate, which may show an error, is reached only for
  // the cloud provider with a level other than None. Lowering the level instead of returning keeps
  // the rule-based cleanup in the request.
  if (settings.polish_provider == stores::PolishProvider::Cloud &&
      level != polish::PolishLevel::None &&
      !auth::require_sign_in(services.tokens, "Cloud polish", show_error)) {
    level = polish::PolishLevel::None;
  }
  const polish::PolishRequest request{
      .text = text,
      .switches = cleanup_switches(settings),
      .style = polish_style(settings.polish_style),
      .level = level,
      .provider = settings.polish_provider,
      .config = polish::provider_config(settings.polish_config, settings.polish_provider.text()),
  };
  return polish::polish_transcript({services.backend, services.tokens}, request);
}

Result<DictationText> dictate_recording(const TextServices& services,
                                        const stores::Settings& settings,
                                        std::span<const float> samples, DictationMode mode,
                                        std::uint64_t duration_ms, const ShowError& show_error) {
  auto transcript = transcribe_samples(services, settings, samples);
  if (!transcript) return transcript.error();
  // Ends the run before polish and translation, so silence costs no further requests and leaves no
  // history entry.
  if (transcript->empty()) return Error{"No speech detected."};

  DictationText result;
  // The transcript is already in hand here, so an exception from the polish is logged and the
  // unpolished words are used instead of losing the dictation.
  try {
    result.text = polish_with_settings(services, settings, *transcript, show_error);
  } catch (const std::exception& failure) {
    log::warn(log::k_coordinator, "polish pipeline failed: {}", failure.what());
    result.text = *transcript;
  }

  // The gate is passed as a callback so that the sign-in message appears only when a translation
  // is really wanted. A refusal gives no target, and the dictation goes on untranslated.
  const auto target = translation_target(
      mode == DictationMode::Translate, settings.output_language,
      [&] { return auth::require_sign_in(services.tokens, "Translation", show_error); });
  if (target) {
    auto translated = translate_text(services.backend, services.tokens, result.text, *target);
    if (!translated) return translated.error().prefixed("Translate failed: ");
    result.text = std::move(*translated);
    result.translated = true;
  }

  // The lookup sees the polished and possibly translated text, and a match replaces all of it. The
  // translated flag keeps its value even then.
  if (auto snippet = services.snippets.find_snippet(result.text)) result.text = std::move(*snippet);
  // Unreadable settings read as the defaults, which keep history: the entry is not lost.
  if (settings.save_history) {
    // Stores the text after snippet replacement, the same text the caller receives.
    services.history.append_history(result.text, result.translated, std::nullopt, duration_ms);
  }
  return result;
}

}  // namespace quorlet::coordinator
