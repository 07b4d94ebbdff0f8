#pragma once

// Whether a session is stored, as the pages are told.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "stores/token_store.h"

namespace quorlet::supabase {

struct AuthState {
  bool is_signed_in = false;
  std::optional<std::string> email;

  bool operator==(const AuthState&) const = default;
};

// Signed in exactly when the access token can be read; the token itself is not examined.
AuthState auth_state(stores::TokenStore& tokens);
// Forgets the session (nothing is sent to the backend) and reports the signed-out state.
AuthState sign_out(stores::TokenStore& tokens);

nlohmann::ordered_json auth_state_to_json(const AuthState& state);

}  // namespace quorlet::supabase
