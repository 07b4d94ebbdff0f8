#pragma once

// The signed-in session: storing it after a sign-in, renewing it, and the gate in front of every
// cloud feature. The tokens live only in the token store, never in memory between operations.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "auth/token_grants.h"
#include "core/error.h"
#include "stores/token_store.h"
#include "supabase/backend.h"

namespace quorlet::auth {

// Stores "access_token", then "refresh_token" when the answer has one, then the e-mail (the
// answer's user e-mail, else `fallback_email`) when not empty. The first failure stops the
// sequence; items stored before it stay.
Result<void> store_session(stores::TokenStore& tokens, const TokenResponse& response,
                           const std::optional<std::string>& fallback_email);

// Trades the stored refresh token for a new access token. False without a refresh token
// (nothing changes) or when the trade fails for any reason (the session is then forgotten);
// an error only when the new tokens cannot be stored.
Result<bool> refresh_session(const supabase::Backend& backend, stores::TokenStore& tokens);

// The sign-in gate: true when an access token is stored; otherwise `show_error` receives
// `feature` + " requires sign-in." and the answer is false.
bool require_sign_in(stores::TokenStore& tokens, std::string_view feature,
                     const std::function<void(const std::string&)>& show_error);

}  // namespace quorlet::auth
