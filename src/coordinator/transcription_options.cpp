#include "coordinator/transcription_options.h"

namespace quorlet::coordinator {

supabase::TranscriptionOptions transcription_options(const stores::Settings& settings) {
  const bool cleanup = settings.polish_cleanup_enabled;
  supabase::TranscriptionOptions options;
  if (settings.input_language != "auto") options.language = settings.input_language;
  options.punctuation = cleanup && settings.polish_punctuation_enabled;
  options.filler = cleanup && settings.polish_filler_enabled;
  options.stutter = cleanup && settings.polish_stutter_enabled;
  return options;
}

}  // namespace quorlet::coordinator
