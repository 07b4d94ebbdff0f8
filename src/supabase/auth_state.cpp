/*
 * Derives the sign-in state from the stored tokens on every call, so it follows what is on disk.
 * Signing out deletes the items and returns a default state without reading them back.
 */
#include "supabase/auth_state.h"

namespace quorlet::supabase {

AuthState auth_state(stores::TokenStore& tokens) {
  return AuthState{tokens.load_secret(stores::k_access_token).has_value(),
                   tokens.load_secret(stores::k_email)};
}

AuthState sign_out(stores::TokenStore& tokens) {
  for (auto item : {stores::k_access_token, stores::k_refresh_token, stores::k_email}) {
    tokens.delete_secret(item);
  }
  return AuthState{};
}

nlohmann::ordered_json auth_state_to_json(const AuthState& state) {
  // A missing e-mail is written as null, so both members are present in every state.
  return {{"is_signed_in", state.is_signed_in},
          {"email",
           state.email ? nlohmann::ordered_json(*state.email) : nlohmann::ordered_json(nullptr)}};
}

}  // namespace quorlet::supabase
