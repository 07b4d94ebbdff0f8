#pragma once

// The two ways to sign in: e-mail and password, and the browser with an identity provider
// (authorization code with PKCE, redirected to a one-shot server on the loopback interface).

#include <chrono>
#include <string_view>

#include "core/error.h"
#include "platform/url_opener.h"
#include "stores/token_store.h"
#include "supabase/backend.h"

namespace quorlet::auth {

// How long the browser sign-in waits for the redirect with the code.
inline constexpr std::chrono::milliseconds k_browser_sign_in_limit = std::chrono::seconds(120);

// Stores the session; the typed e-mail stands in when the answer names none. A refusal reads
// "server error: sign-in HTTP <status>: <the service's error document>".
Result<void> sign_in_with_password(const supabase::Backend& backend, stores::TokenStore& tokens,
                                   std::string_view email, std::string_view password);

// Opens the authorize page of `provider` in the browser (a failure to open is only logged, the
// user may open the page another way) and waits up to `limit` for the redirect, then exchanges
// the code and stores the session.
Result<void> sign_in_with_browser(const supabase::Backend& backend, stores::TokenStore& tokens,
                                  platform::UrlOpener& browser, std::string_view provider,
                                  std::chrono::milliseconds limit = k_browser_sign_in_limit);

}  // namespace quorlet::auth
