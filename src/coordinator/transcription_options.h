#pragma once

#include "cleanup/pipeline.h"
#include "stores/settings.h"
#include "supabase/functions.h"

namespace quorlet::coordinator {

// Filler, stutter and punctuation follow the master switch; CJK spacing does not.
cleanup::CleanupSwitches cleanup_switches(const stores::Settings& settings);

// What the settings ask of the recognizer: the input language (none for "auto"), and each
// cleanup flag only when cleanup as a whole is on.
supabase::TranscriptionOptions transcription_options(const stores::Settings& settings);

}  // namespace quorlet::coordinator
