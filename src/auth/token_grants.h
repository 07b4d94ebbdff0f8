#pragma once

// The authentication service's token endpoint: the password, refresh-token and PKCE grants.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "supabase/backend.h"

namespace quorlet::auth {

// What every grant answers; other members of the answer are ignored.
struct TokenResponse {
  std::string access_token;
  std::optional<std::string> refresh_token;
  // Any JSON value; null when absent.
  nlohmann::json user;

  // The user's "email" when it is text.
  std::optional<std::string> user_email() const;
};

// A JSON object with a text "access_token"; "refresh_token" may be absent or null.
Result<TokenResponse> parse_token_response(std::string_view body);

// Failures: "server error: sign-in HTTP <status>: <body>" for any refusal, the HTTP client's
// text for a transport failure, "parse sign-in: <reader error>" for an odd answer.
supabase::BackendResult<TokenResponse> password_grant(const supabase::Backend& backend,
                                                      std::string_view email,
                                                      std::string_view password);

// The same failures, labelled "refresh".
supabase::BackendResult<TokenResponse> refresh_grant(const supabase::Backend& backend,
                                                     std::string_view refresh_token);

// Exchanges an authorization code. Failures: the HTTP client's text, "token exchange <status>:
// <body>", "parse token: <reader error>: <body>".
Result<TokenResponse> pkce_grant(const supabase::Backend& backend, std::string_view auth_code,
                                 std::string_view code_verifier, std::string_view redirect_uri);

}  // namespace quorlet::auth
