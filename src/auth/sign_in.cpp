/*
 * Both ways of signing in end in store_session, so success means the new session was written to
 * the token store. The first step that fails ends the sign-in with its error, except for a browser
 * that does not open.
 */
#include "auth/sign_in.h"

#include "auth/callback_server.h"
#include "auth/pkce.h"
#include "auth/session.h"
#include "auth/token_grants.h"
#include "core/log.h"

namespace quorlet::auth {

Result<void> sign_in_with_password(const supabase::Backend& backend, stores::TokenStore& tokens,
                                   std::string_view email, std::string_view password) {
  auto response = password_grant(backend, email, password);
  if (!response) return Error{response.error().text()};
  return store_session(backend, tokens, response.value(), std::string(email));
}

Result<void> sign_in_with_browser(const supabase::Backend& backend, stores::TokenStore& tokens,
                                  platform::UrlOpener& browser, std::string_view provider,
                                  std::chrono::milliseconds limit) {
  const PkcePair pkce = make_pkce_pair();
  // The server listens before the URL is built, because the redirect address carries its port, and
  // before the browser opens, so that a quick redirect finds it.
  auto server = CallbackServer::listen();
  if (!server) return server.error();
  const std::string redirect = redirect_uri((*server)->port());
  const std::string url =
      authorization_url(backend.url("/auth/v1/authorize"), provider, redirect, pkce.challenge);

  if (auto opened = browser.open_url(url); !opened) {
    log::warn(log::k_auth, "open url failed: {}", opened.error().text);
  }

  auto code = (*server)->wait_for_code(limit);
  if (!code) return code.error();
  // The verifier must belong to the pair whose challenge went into the authorize URL; a fresh one
  // would be refused.
  auto response = pkce_grant(backend, *code, pkce.verifier, redirect);
  if (!response) return response.error();
  return store_session(backend, tokens, *response, std::nullopt);
}

}  // namespace quorlet::auth
