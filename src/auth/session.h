#pragma once

// The signed-in session: storing it after a sign-in, renewing it, and the gate in front of every
// cloud feature. The tokens live only in the token store, never in memory between operations.

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "auth/token_grants.h"
#include "core/error.h"
#include "stores/token_store.h"
#include "supabase/backend.h"

namespace quorlet::auth {

// Whether a session is stored, as the pages are told.
struct AuthState {
  bool is_signed_in = false;
  std::optional<std::string> email;

  bool operator==(const AuthState&) const = default;
};

// Signed in exactly when the access token can be read and the session is not another
// backend's (it is forgotten then, see forget_session_of_other_backend); the token itself is not
// examined.
AuthState auth_state(const supabase::Backend& backend, stores::TokenStore& tokens);
// Asks the backend to end the session (best effort: an unreachable backend or a refusal does not
// stop the sign-out), then forgets the tokens and reports the signed-out state. Another
// backend's session is forgotten without telling anyone.
AuthState sign_out(const supabase::Backend& backend, stores::TokenStore& tokens);

// Forgets the stored session (both tokens, the e-mail and its backend) without telling any
// backend; a missing item is fine.
void forget_session(stores::TokenStore& tokens);

// A session is bound to the backend that issued it: its tokens must never reach another one
// (backend.json edited, the build's backend changed, a command line naming another server).
// Forgets the stored session, with a warning naming both addresses, when it was recorded for
// another base URL than `backend`'s. A session stored without its backend, by an earlier
// version, is taken to be `backend`'s and recorded as such.
void forget_session_of_other_backend(const supabase::Backend& backend, stores::TokenStore& tokens);

// How long sign-out waits for the backend before forgetting the session anyway.
inline constexpr std::chrono::milliseconds k_sign_out_timeout = std::chrono::seconds(5);

nlohmann::ordered_json auth_state_to_json(const AuthState& state);

// Stores the session `issuer` answered with: its base URL, then "access_token", then
// "refresh_token" when the answer has one, then the e-mail (the answer's user e-mail, else
// `fallback_email`) when not empty. A session of another backend is forgotten first, so none
// of its items joins this one. The first failure stops the sequence; items stored before it
// stay.
Result<void> store_session(const supabase::Backend& issuer, stores::TokenStore& tokens,
                           const TokenResponse& response,
                           const std::optional<std::string>& fallback_email);

// Trades the stored refresh token for a new access token. False without a refresh token
// (nothing changes), for another backend's session, or when the trade fails for any reason
// (the session is then forgotten); an error only when the new tokens cannot be stored.
Result<bool> refresh_session(const supabase::Backend& backend, stores::TokenStore& tokens);

// A backend call made with the stored access token. When the backend refuses the token, the
// session is refreshed and the call made once more with the new token; when no refresh is
// possible the answer is `BackendError::session_expired()`. Without a stored access token, or
// with another backend's session (then forgotten), nothing is sent and the answer is
// `no_session_text`.
// Serialises the refreshes of this process: the backend treats a refresh token presented
// twice as stolen and ends the session, so two calls refused at once must not both refresh.
std::mutex& refresh_mutex();

template <class T>
supabase::BackendResult<T> call_with_session(
    const supabase::Backend& backend, stores::TokenStore& tokens, std::string_view no_session_text,
    const std::function<supabase::BackendResult<T>(const std::string& access_token)>& call) {
  forget_session_of_other_backend(backend, tokens);
  const auto access_token = tokens.load_secret(stores::k_access_token);
  if (!access_token) return supabase::BackendError::other(std::string(no_session_text));
  auto first = call(*access_token);
  if (first || first.error().kind() != supabase::BackendError::Kind::Unauthorized) return first;

  std::optional<std::string> renewed_token;
  {
    std::lock_guard lock(refresh_mutex());
    renewed_token = tokens.load_secret(stores::k_access_token);
    // Another call may have renewed the session while this one waited.
    if (renewed_token == access_token) {
      const auto refreshed = refresh_session(backend, tokens);
      if (!refreshed || !*refreshed) return supabase::BackendError::session_expired();
      renewed_token = tokens.load_secret(stores::k_access_token);
    }
  }
  if (!renewed_token) return supabase::BackendError::session_expired();
  return call(*renewed_token);
}

// The sign-in gate: true when an access token is stored; otherwise `show_error` receives
// `feature` + " requires sign-in." and the answer is false.
bool require_sign_in(stores::TokenStore& tokens, std::string_view feature,
                     const std::function<void(const std::string&)>& show_error);

}  // namespace quorlet::auth
