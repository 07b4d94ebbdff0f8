#include "coordinator/dictation_text.h"

#include <exception>
#include <vector>

#include "audio/wav.h"
#include "auth/session.h"
#include "cleanup/mojibake.h"
#include "coordinator/transcription_options.h"
#include "coordinator/translation.h"
#include "core/log.h"
#include "core/unicode.h"
#include "polish/providers.h"
#include "supabase/transcribe_recording.h"

namespace quorlet::coordinator {

stores::Settings settings_snapshot(stores::SettingsStore& settings) {
  auto loaded = settings.load_settings();
  return loaded ? std::move(*loaded) : stores::default_settings();
}

polish::PolishLevel polish_level(std::string_view enhancement_level) {
  if (enhancement_level == "soft") return polish::PolishLevel::Soft;
  if (enhancement_level == "medium") return polish::PolishLevel::Medium;
  if (enhancement_level == "high") return polish::PolishLevel::High;
  return polish::PolishLevel::None;
}

polish::PolishStyle polish_style(std::string_view polish_style) {
  if (polish_style == "vibeCoding") return polish::PolishStyle::VibeCoding;
  if (polish_style == "formal" || polish_style == "professional") {
    return polish::PolishStyle::Formal;
  }
  return polish::PolishStyle::Concise;
}

Result<std::string> transcribe_samples(const TextServices& services,
                                       const stores::Settings& settings,
                                       std::span<const float> samples) {
  std::vector<float> audio(LEAD_IN_SILENCE_SAMPLES, 0.0f);
  audio.insert(audio.end(), samples.begin(), samples.end());

  std::optional<std::string> refusal;
  if (!auth::require_sign_in(services.tokens, "Cloud transcription",
                             [&](const std::string& message) { refusal = message; })) {
    return Error{*refusal};
  }
  auto transcript = supabase::transcribe_recording(services.backend, services.tokens, audio,
                                                   transcription_options(settings));
  if (!transcript) return transcript.error();
  return std::string(unicode::trim(*transcript));
}

std::string polish_with_settings(const TextServices& services, const stores::Settings& settings,
                                 std::string_view text, const ShowError& show_error) {
  auto level = polish_level(settings.enhancement_level);
  if (settings.polish_provider == "cloud" && level != polish::PolishLevel::None &&
      !auth::require_sign_in(services.tokens, "Cloud polish", show_error)) {
    level = polish::PolishLevel::None;
  }
  const polish::PolishRequest request{
      .text = text,
      .switches = cleanup_switches(settings),
      .style = polish_style(settings.polish_style),
      .level = level,
      .provider = settings.polish_provider,
      .config = polish::provider_config(settings.polish_config, settings.polish_provider),
  };
  return polish::polish_transcript({services.backend, services.tokens}, request);
}

Result<DictationText> finish_dictation_text(const TextServices& services,
                                            const stores::Settings& settings, std::string_view text,
                                            std::string_view transcript, DictationMode mode,
                                            std::uint64_t duration_ms,
                                            const ShowError& show_error) {
  DictationText result;
  try {
    result.text = polish_with_settings(services, settings, text, show_error);
  } catch (const std::exception& failure) {
    log::warn(log::k_coordinator, "polish pipeline failed: {}", failure.what());
    result.text = std::string(transcript);
  }

  const auto target = translation_target(
      mode == DictationMode::Translate, settings.output_language,
      [&] { return auth::require_sign_in(services.tokens, "Translation", show_error); });
  if (target) {
    auto translated = translate_text(services.backend, services.tokens, result.text, *target);
    if (!translated) return translated.error().prefixed("Translate failed: ");
    result.text = std::move(*translated);
    result.translated = true;
  }

  if (auto snippet = services.snippets.find_snippet(result.text)) result.text = std::move(*snippet);
  services.history.append_history(result.text, result.translated, std::nullopt, duration_ms);
  return result;
}

Result<std::string> dictate_samples(const TextServices& services, std::span<const float> samples,
                                    const ShowError& show_error) {
  const auto settings = settings_snapshot(services.settings);
  const std::uint64_t duration_ms = samples.size() * 1000 / audio::TARGET_SAMPLE_RATE;
  auto transcript = transcribe_samples(services, settings, samples);
  if (!transcript) return transcript.error();
  if (transcript->empty()) return Error{"No speech detected."};
  const auto text = std::string(unicode::trim(cleanup::repair_mojibake(*transcript)));
  auto result = finish_dictation_text(services, settings, text, *transcript,
                                      DictationMode::Transcribe, duration_ms, show_error);
  if (!result) return result.error();
  return std::move(result->text);
}

}  // namespace quorlet::coordinator
