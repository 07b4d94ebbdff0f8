#pragma once

#include "stores/settings.h"
#include "supabase/functions.h"

namespace quorlet::coordinator {

// What the settings ask of the recognizer: the input language (none for "auto"), and each
// cleanup flag only when cleanup as a whole is on.
supabase::TranscriptionOptions transcription_options(const stores::Settings& settings);

}  // namespace quorlet::coordinator
