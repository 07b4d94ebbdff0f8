/*
 * Sends a recording to the backend as WAV inside a session call, which supplies the access token
 * and may run the request again with a fresh one.
 */
#include "coordinator/transcribe_recording.h"

#include <optional>

#include "audio/wav.h"
#include "auth/session.h"

namespace quorlet::coordinator {

Result<std::string> transcribe_recording(const supabase::Backend& backend,
                                         stores::TokenStore& tokens, std::span<const float> samples,
                                         const supabase::TranscriptionOptions& options) {
  // Encoded on the first attempt only, and only once a session is known to exist.
  std::optional<std::string> wav;
  auto transcript = auth::call_with_session<std::string>(
      backend, tokens, "Sign in on the Account page to use Cloud mode.",
      [&](const std::string& access_token) {
        // The callback can run twice, so the encoded WAV lives outside it and the second attempt
        // reuses it.
        if (!wav) wav = audio::encode_wav(samples);
        return supabase::transcribe(backend, access_token, *wav, options);
      });
  // Only the error's text is carried over into the plain Error that callers show.
  if (!transcript) return Error{transcript.error().text()};
  return std::move(transcript).value();
}

}  // namespace quorlet::coordinator
