/*
 * Derives the cleanup switches from the settings and builds the recognizer's options on top of
 * them, so both follow the same master switch.
 */
#include "coordinator/transcription_options.h"

namespace quorlet::coordinator {

cleanup::CleanupSwitches cleanup_switches(const stores::Settings& settings) {
  // With the master switch off and filler on, filler comes out false, while CJK spacing keeps its
  // own setting.
  const bool cleanup = settings.polish_cleanup_enabled;
  return {
      .filler = cleanup && settings.polish_filler_enabled,
      .stutter = cleanup && settings.polish_stutter_enabled,
      .punctuation = cleanup && settings.polish_punctuation_enabled,
      .cjk_spacing = settings.polish_cjk_spacing_enabled,
  };
}

supabase::TranscriptionOptions transcription_options(const stores::Settings& settings) {
  const auto switches = cleanup_switches(settings);
  supabase::TranscriptionOptions options;
  // For "auto" the language field is left as constructed.
  if (settings.input_language != "auto") options.language = settings.input_language;
  options.punctuation = switches.punctuation;
  options.filler = switches.filler;
  options.stutter = switches.stutter;
  return options;
}

}  // namespace quorlet::coordinator
