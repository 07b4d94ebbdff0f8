/*
 * Keeps the sign-in session as four secrets in the token store, tied to the address of the backend
 * that issued it. Functions that are given a backend first discard a session issued by a different
 * one, so its tokens are not sent to the wrong place. The store is the only session state; nothing
 * is cached here, and each call reads it afresh.
 */
#include "auth/session.h"

#include "core/log.h"

namespace quorlet::auth {

using stores::k_access_token;
using stores::k_email;
using stores::k_refresh_token;
using stores::k_session_backend;

AuthState auth_state(const supabase::Backend& backend, stores::TokenStore& tokens) {
  forget_session_of_other_backend(backend, tokens);
  // Being signed in means that an access token is stored; whether the backend still accepts it is
  // not checked.
  return AuthState{tokens.load_secret(k_access_token).has_value(), tokens.load_secret(k_email)};
}

AuthState sign_out(const supabase::Backend& backend, stores::TokenStore& tokens) {
  forget_session_of_other_backend(backend, tokens);
  if (const auto access_token = tokens.load_secret(k_access_token)) {
    if (auto client = backend.http.make_client()) {
      HttpRequest request;
      request.url = backend.url("/auth/v1/logout");
      request.headers = {{"apikey", backend.config.anon_key},
                         {"Authorization", "Bearer " + *access_token}};
      request.timeout = k_sign_out_timeout;
      // A failed request is only logged, because signing out locally must work offline too.
      if (auto answer = (*client)->send(request); !answer) {
        log::warn(log::k_auth, "sign-out not sent to the backend: {}", answer.error().text);
      }
    }
  }
  // Runs on every path, after the request that needed the token.
  forget_session(tokens);
  return AuthState{};
}

void forget_session(stores::TokenStore& tokens) {
  for (auto item : {k_access_token, k_refresh_token, k_email, k_session_backend}) {
    tokens.delete_secret(item);
  }
}

void forget_session_of_other_backend(const supabase::Backend& backend, stores::TokenStore& tokens) {
  const std::string in_use = backend.url("");
  const auto issuer = tokens.load_secret(k_session_backend);
  // A session without a recorded issuer is kept and attributed to the backend in use. With neither
  // token stored there is nothing to attribute.
  if (!issuer) {
    // Recording it now keeps a later change of backend from receiving this session.
    if (tokens.load_secret(k_access_token) || tokens.load_secret(k_refresh_token)) {
      if (auto saved = tokens.save_secret(k_session_backend, in_use); !saved) {
        log::warn(log::k_auth, "the session's backend not recorded: {}", saved.error().text);
      }
    }
    return;
  }
  if (*issuer == in_use) return;
  log::warn(log::k_auth,
            "the stored session was issued by {}, not by the backend in use {}; it is forgotten "
            "unsent",
            *issuer, in_use);
  forget_session(tokens);
}

nlohmann::ordered_json auth_state_to_json(const AuthState& state) {
  return {{"is_signed_in", state.is_signed_in},
          {"email",
           state.email ? nlohmann::ordered_json(*state.email) : nlohmann::ordered_json(nullptr)}};
}

Result<void> store_session(const supabase::Backend& issuer, stores::TokenStore& tokens,
                           const TokenResponse& response,
                           const std::optional<std::string>& fallback_email) {
  const std::optional<std::string> email =
      response.user_email().has_value() ? response.user_email() : fallback_email;
  // Clears another backend's leftovers before writing. The response may lack a refresh token or an
  // email, and the old ones would otherwise end up beside the new access token.
  forget_session_of_other_backend(issuer, tokens);
  // The issuer is saved before the tokens, so a failure part-way cannot leave a new token without
  // a record of where it belongs.
  if (auto saved = tokens.save_secret(k_session_backend, issuer.url("")); !saved) return saved;
  if (auto saved = tokens.save_secret(k_access_token, response.access_token); !saved) return saved;
  if (response.refresh_token) {
    if (auto saved = tokens.save_secret(k_refresh_token, *response.refresh_token); !saved) {
      return saved;
    }
  }
  if (email && !email->empty()) return tokens.save_secret(k_email, *email);
  return success();
}

// True means the tokens were renewed. False means there was no refresh token or the grant failed,
// and in the second case the whole session has been forgotten. An error means the renewal
// succeeded but a secret could not be saved.
Result<bool> refresh_session(const supabase::Backend& backend, stores::TokenStore& tokens) {
  forget_session_of_other_backend(backend, tokens);
  const auto refresh_token = tokens.load_secret(k_refresh_token);
  if (!refresh_token) return false;
  auto renewed = refresh_grant(backend, *refresh_token);
  if (!renewed) {
    forget_session(tokens);
    return false;
  }
  const TokenResponse& response = renewed.value();
  if (auto saved = tokens.save_secret(k_session_backend, backend.url("")); !saved) {
    return saved.error();
  }
  if (auto saved = tokens.save_secret(k_access_token, response.access_token); !saved) {
    return saved.error();
  }
  // Without a new refresh token in the reply, the stored one stays for the next renewal.
  if (response.refresh_token) {
    if (auto saved = tokens.save_secret(k_refresh_token, *response.refresh_token); !saved) {
      return saved.error();
    }
  }
  return true;
}

std::mutex& refresh_mutex() {
  // One mutex for the whole process, created thread-safely on first use. refresh_session does not
  // lock it itself, so taking turns is up to its callers.
  static std::mutex mutex;
  return mutex;
}

bool require_sign_in(stores::TokenStore& tokens, std::string_view feature,
                     const std::function<void(const std::string&)>& show_error) {
  // Looks only at the store and makes no request. On false the message has already been shown: the
  // feature "Sync" gives "Sync requires sign-in."
  if (tokens.load_secret(k_access_token)) return true;
  show_error(std::string(feature) + " requires sign-in.");
  return false;
}

}  // namespace quorlet::auth
