/*
 * Transcribes recorded samples through the backend with the stored access token and, if that token
 * is refused, renews the session and tries once more. The samples are encoded to WAV once, and the
 * same bytes serve both attempts.
 */
#include "supabase/transcribe_recording.h"

#include "audio/wav.h"
#include "auth/session.h"

namespace quorlet::supabase {

namespace {

constexpr std::string_view k_session_expired = "Session expired — sign in again.";

Result<std::string> as_result(BackendResult<> result) {
  if (!result) return Error{result.error().text()};
  return std::move(result).value();
}

}  // namespace

Result<std::string> transcribe_recording(const Backend& backend, stores::TokenStore& tokens,
                                         std::span<const float> samples,
                                         const TranscriptionOptions& options) {
  const auto access_token = tokens.load_secret(stores::k_access_token);
  if (!access_token) return Error{"Sign in on the Account page to use Cloud mode."};

  const std::string wav = audio::encode_wav(samples);
  auto first = transcribe(backend, *access_token, wav, options);
  // Only an Unauthorized refusal leads to a renewal; success and any other failure are returned at
  // once.
  if (first || first.error().kind() != BackendError::Kind::Unauthorized) {
    return as_result(std::move(first));
  }

  auto refreshed = auth::refresh_session(backend, tokens);
  if (!refreshed || !*refreshed) return Error{std::string(k_session_expired)};
  // The token is loaded again because access_token still holds the refused one.
  const auto renewed_token = tokens.load_secret(stores::k_access_token);
  if (!renewed_token) return Error{std::string(k_session_expired)};
  return as_result(transcribe(backend, *renewed_token, wav, options));
}

}  // namespace quorlet::supabase
