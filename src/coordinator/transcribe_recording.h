#pragma once

#include <span>
#include <string>

#include "core/error.h"
#include "stores/token_store.h"
#include "supabase/backend.h"
#include "supabase/functions.h"

namespace quorlet::coordinator {

// The transcript of a recording (16 kHz mono samples, lead-in silence included). Without a
// stored access token nothing is encoded or sent. A refused token is refreshed once and the same
// WAV sent again; there is no further retry.
Result<std::string> transcribe_recording(const supabase::Backend& backend,
                                         stores::TokenStore& tokens, std::span<const float> samples,
                                         const supabase::TranscriptionOptions& options);

}  // namespace quorlet::coordinator
